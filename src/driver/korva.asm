; KORVA.SYS: the date device driver that patched programs call.
;
; Loaded by  DEVICE=<path>\KORVA.SYS <first year>  in CONFIG.SYS. Resident services:
;   INT 14h  presence probe: AX, BX, CX = the probe values -> AX = the answer.
;            Every other INT 14h call goes to the previous handler untouched.
;   INT 81h  AX = set-year code (answer's high byte, function A0h), BX = first year of the
;            100-year window -> AX = 0 (a year outside 100..9899 is refused: AX stays).
;            Any other AX is a year to convert, in place:
;              0..99      the year of the window that ends in those two digits
;              100..999   years since 1900: + 1900
;              1000..     a full year: mod 100
;            Flags on return as after OR AX,AX, interrupts enabled. Only AX changes, and the call
;            uses no more stack than the interrupt frame itself.
;
; Assemble: nasm -f bin -o KORVA.SYS korva.asm

%include "korvaproto.inc"

KORVA_SET_YEAR  equ (KORVA_PROBE_ANSWER & 0FF00h) | KORVA_SET_YEAR_FN
FIRST_YEAR_MIN  equ 100
FIRST_YEAR_MAX  equ 9899                ; as Set Range allows: the window ends by 9998

; Request header fields
RQ_COMMAND      equ 2
RQ_STATUS       equ 3
RQ_BREAK        equ 0Eh
RQ_ARGS         equ 12h

ST_DONE         equ 0100h
ST_UNKNOWN      equ 8103h               ; error, done, unknown command

CMDLINE_MAX     equ 128                 ; never read further than this into the DEVICE= text

        cpu 8086
        bits 16
        org 0

; ---- device header ------------------------------------------------------------------------
        dd -1                           ; no next driver
        dw 8000h                        ; character device
        dw strategy
        dw interrupt
        db 'KORVA$  '

; ---- resident data ------------------------------------------------------------------------
request:        dd 0
old_int14:      dd 0
first_year:     dw KORVA_DEFAULT_YEAR
century_base:   dw KORVA_DEFAULT_YEAR - KORVA_DEFAULT_YEAR % 100
saved_dx:       dw 0
hundred:        dw 100

; AX = first year (checked). Keeps every register but AX, and pushes nothing.
%macro SET_WINDOW 0
        mov [cs:first_year], ax
        mov [cs:saved_dx], dx
        xor dx, dx
        div word [cs:hundred]
        mov ax, [cs:first_year]
        sub ax, dx
        mov [cs:century_base], ax
        mov dx, [cs:saved_dx]
%endmacro

; ---- strategy and interrupt routines --------------------------------------------------------
strategy:
        mov [cs:request], bx
        mov [cs:request+2], es
        retf

interrupt:
        pushf
        push ax
        push bx
        push es
        les bx, [cs:request]
        mov ax, ST_UNKNOWN
        cmp byte [es:bx+RQ_COMMAND], 0
        jne .answer
        call init                       ; leaves the status in AX
.answer:
        mov [es:bx+RQ_STATUS], ax
        pop es
        pop bx
        pop ax
        popf
        retf

; ---- INT 14h: probe, or on to the previous handler -------------------------------------------
int14:
        pushf                           ; the comparisons must not reach the old handler
        cmp ax, KORVA_PROBE_AX
        jne .chain
        cmp bx, KORVA_PROBE_BX
        jne .chain
        cmp cx, KORVA_PROBE_CX
        jne .chain
        popf
        mov ax, KORVA_PROBE_ANSWER
        iret
.chain:
        popf
        jmp far [cs:old_int14]

; ---- INT 81h: set the window, or convert AX -------------------------------------------------
int81:
        cmp ax, KORVA_SET_YEAR
        je .set_year
        cmp ax, 100
        jb .two_digits
        cmp ax, 1000
        jb .since_1900
        mov [cs:saved_dx], dx           ; a full year: keep its last two digits
        xor dx, dx
        div word [cs:hundred]
        mov ax, dx
        mov dx, [cs:saved_dx]
        jmp short .done
.since_1900:
        add ax, 1900
        jmp short .done
.two_digits:
        add ax, [cs:century_base]
        cmp ax, [cs:first_year]
        jae .done
        add ax, 100
        jmp short .done
.set_year:
        cmp bx, FIRST_YEAR_MIN
        jb .done
        cmp bx, FIRST_YEAR_MAX
        ja .done
        mov ax, bx
        SET_WINDOW
        xor ax, ax
.done:
        or ax, ax
        sti
        retf 2                          ; our flags, not the caller's

resident_end:

; ---- INIT: everything from here on is given back to DOS ------------------------------------
; ES:BX = request. Returns AX = status.
init:
        push cx
        push dx
        push si
        push di
        push ds
        push es
        push bx

        lds si, [es:bx+RQ_ARGS]
        call parse_year                 ; AX = year or 0
        or ax, ax
        jnz .have_year
        mov ax, KORVA_DEFAULT_YEAR
.have_year:
        SET_WINDOW

        xor ax, ax                      ; hook the vectors directly; DOS is not ready for 25h yet
        mov ds, ax
        cli
        mov ax, [14h*4]
        mov [cs:old_int14], ax
        mov ax, [14h*4+2]
        mov [cs:old_int14+2], ax
        mov word [14h*4], int14
        mov [14h*4+2], cs
        mov word [KORVA_SERVICE_INT*4], int81
        mov [KORVA_SERVICE_INT*4+2], cs
        sti

        pop bx
        pop es
        mov word [es:bx+RQ_BREAK], resident_end
        mov [es:bx+RQ_BREAK+2], cs
        pop ds
        pop di
        pop si
        pop dx
        pop cx
        mov ax, ST_DONE
        ret

; DS:SI = the text after DEVICE=: the driver's path, blanks, the year, then CR, LF or the end.
; Returns AX = the year when the first parameter is one (100..9899, decimal digits only), else 0.
parse_year:
        mov cx, CMDLINE_MAX
.lead:
        call .peek
        jc .none
        cmp al, ' '
        je .next_lead
        cmp al, 9
        jne .skip_path
.next_lead:
        inc si
        loop .lead
        jmp short .none
.skip_path:
        call .peek
        jc .none
        cmp al, ' '
        je .skip_blanks
        cmp al, 9
        je .skip_blanks
        inc si
        loop .skip_path
        jmp short .none
.skip_blanks:
        call .peek
        jc .none
        cmp al, ' '
        je .next_blank
        cmp al, 9
        jne .digits
.next_blank:
        inc si
        loop .skip_blanks
        jmp short .none
.digits:
        xor di, di                      ; the value so far
        xor dx, dx                      ; digits seen
.next_digit:
        call .peek
        jc .end_number
        cmp al, ' '
        je .end_number
        cmp al, 9
        je .end_number
        sub al, '0'
        jb .none
        cmp al, 9
        ja .none
        inc dx
        cmp dx, 4
        ja .none                        ; five digits or more: no year
        xor ah, ah
        xchg ax, di
        push dx
        mov bx, 10
        mul bx
        pop dx
        add di, ax
        inc si
        loop .next_digit
        jmp short .none
.end_number:
        or dx, dx
        jz .none
        cmp di, FIRST_YEAR_MIN
        jb .none
        cmp di, FIRST_YEAR_MAX
        ja .none
        mov ax, di
        ret
.none:
        xor ax, ax
        ret

; AL = the byte at DS:SI; CF set at the end of the text (CR, LF, NUL).
.peek:
        mov al, [si]
        cmp al, 13
        je .at_end
        cmp al, 10
        je .at_end
        or al, al
        jz .at_end
        clc
        ret
.at_end:
        stc
        ret
