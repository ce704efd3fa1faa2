; Start-up code for Free Pascal programs in the small and medium memory models (DOS MZ .EXE):
; code in segments of its own, data, heap and stack in DGROUP. The system unit expects this
; object to fill in the PSP segment, the DOS version, the stack and heap bounds, and to provide
; the interrupt calls behind Intr and MsDos. FAR_CODE (medium model) makes the routines far.
;
; nasm -f obj [-DFAR_CODE] -o prt0s.o prt0s.asm

        cpu 8086
        bits 16

        extern PASCALMAIN
        extern __fpc_PrefixSeg
        extern dos_version
        extern __stktop
        extern __stkbottom
        extern __nearheap_start
        extern __nearheap_end
        extern __stklen
        extern _end

        global ..start
        global FPC_INTR
        global FPC_MSDOS
        global FPC_MSDOS_CARRY
        global FPC_INSTALL_INTERRUPT_HANDLERS
        global FPC_RESTORE_INTERRUPT_HANDLERS
        global FPC_CHECK_NULLAREA

%ifdef FAR_CODE
%define RETURN retf
%define ARGS 6
%else
%define RETURN ret
%define ARGS 4
%endif

        segment _TEXT public use16 class=CODE align=1

..start:
        ; DOS enters an .EXE with DS = ES = the PSP and gives it all free memory, so DGROUP may
        ; take its whole 64K.
        mov ax, DGROUP
        mov ds, ax
        cli
        mov ss, ax
        mov sp, 0FFFEh                  ; DGROUP's 64K: data, heap, then the stack at its top
        sti
        mov [__fpc_PrefixSeg wrt DGROUP], es
        push ds                         ; the compiled code takes ES = DS for its string moves
        pop es
        mov ah, 30h
        int 21h
        xchg al, ah                     ; major version in the high byte
        mov [dos_version wrt DGROUP], ax

        mov ax, sp
        and ax, 0FFFEh
        mov [__stktop wrt DGROUP], ax
        sub ax, [__stklen wrt DGROUP]
        jb .no_memory
        mov [__stkbottom wrt DGROUP], ax
        mov [__nearheap_end wrt DGROUP], ax
        mov bx, _end wrt DGROUP
        inc bx
        and bx, 0FFFEh
        cmp bx, ax
        ja .no_memory
        mov [__nearheap_start wrt DGROUP], bx

%ifdef FAR_CODE
        call far PASCALMAIN             ; ends through Halt, which exits with INT 21h/4Ch
%else
        call PASCALMAIN                 ; ends through Halt, which exits with INT 21h/4Ch
%endif
        mov ax, 4C00h
        int 21h

.no_memory:
        mov dx, no_memory_text wrt DGROUP
        mov ah, 09h
        int 21h
        mov ax, 4CFFh
        int 21h

; procedure Intr(IntNo: Byte; var Regs: Registers), pascal calling convention
FPC_INTR:
        push bp
        mov bp, sp
        mov al, [bp+ARGS+2]
        call call_with_registers
        pop bp
        RETURN 4

; procedure MsDos(var Regs: Registers)
FPC_MSDOS:
        push bp
        mov bp, sp
        mov al, 21h
        call call_with_registers
        pop bp
        RETURN 2

; MsDos with the carry flag set on entry, so that functions older DOS versions lack fail.
FPC_MSDOS_CARRY:
        push bp
        mov bp, sp
        mov al, 21h
        stc                             ; nothing up to the INT changes the flags
        call call_with_registers
        pop bp
        RETURN 2

; Runs INT AL with the registers of the record at [bp+4] and stores them back there.
; Record layout: AX, BX, CX, DX, BP, SI, DI, DS, ES, Flags.
call_with_registers:
        mov [cs:.vector], al            ; the INT instruction below takes its number here
        jmp short .load                 ; do not run stale prefetched bytes
.load:
        push ds
        push si
        push di
        push es
        mov si, [bp+ARGS]
        push si
        mov ax, [si]
        mov bx, [si+2]
        mov cx, [si+4]
        mov dx, [si+6]
        mov di, [si+12]
        mov es, [si+16]
        push word [si+8]
        push word [si+10]
        push word [si+14]
        pop ds
        pop si
        pop bp
        db 0CDh                         ; INT n
.vector:
        db 0
        push ds
        push si
        push bp
        pushf
        mov bp, sp
        mov si, [bp+8]                  ; the record
        mov ds, [bp+16]                 ; the caller's DS
        mov [si], ax
        mov [si+2], bx
        mov [si+4], cx
        mov [si+6], dx
        mov [si+12], di
        mov [si+16], es
        pop word [si+18]
        pop word [si+8]
        pop word [si+10]
        pop word [si+14]
        add sp, 2
        pop es
        pop di
        pop si
        pop ds
        ret

; No handlers of our own: a divide error goes to DOS's, as in a program without a run-time.
FPC_INSTALL_INTERRUPT_HANDLERS:
FPC_RESTORE_INTERRUPT_HANDLERS:
        RETURN

; Nothing is checked of the null area.
FPC_CHECK_NULLAREA:
        mov al, 1
        RETURN

        ; DGROUP begins with the null area, as the linker orders it for these models.
        segment _NULL use16 class=BEGDATA align=16
        resb 16
        segment _AFTERNULL use16 class=BEGDATA align=2

        segment _DATA public use16 class=DATA align=2
no_memory_text:
        db 'Not enough memory', 13, 10, '$'

        segment _BSS public use16 class=BSS align=2

        segment _STACK use16 class=STACK align=16
        resb 100h                       ; DOS's stack until ours is set up

        segment _HEAP use16 class=HEAP align=16

        group DGROUP _NULL _AFTERNULL _DATA _BSS _STACK _HEAP
%ifndef FAR_CODE
        group CGROUP _TEXT              ; the compiled code's near pointers count from here
%endif
