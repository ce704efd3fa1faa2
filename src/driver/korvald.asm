; KORVALD.COM: loads the date driver KORVA.SYS where CONFIG.SYS is not read (DOSBox reads none)
; and stays resident with it.  Usage: KORVALD C:\KORVA.SYS 1950
; The command tail goes to the driver's INIT request as the text after "DEVICE=", so the year
; means what it means on a DEVICE= line.
; ERRORLEVEL: 0 loaded, 1 not loaded (usage, unreadable or refused), 2 already resident.
        cpu 8086
        bits 16
        org 100h

%include "korvaproto.inc"

IMAGE_MAX equ 4096                      ; the driver is a few hundred bytes

start:
        mov ax, KORVA_PROBE_AX          ; a second copy would chain INT 14h to the first
        mov bx, KORVA_PROBE_BX
        mov cx, KORVA_PROBE_CX
        int KORVA_PROBE_INT
        cmp ax, KORVA_PROBE_ANSWER
        je already_loaded

        mov si, 81h
.skip:
        lodsb
        cmp al, ' '
        je .skip
        cmp al, 9
        je .skip
        cmp al, 13
        je usage
        dec si
        mov [args], si
        mov di, file_name               ; the path, as an ASCIIZ name
        mov cx, FILE_NAME_MAX
.copy:
        lodsb
        cmp al, ' '
        je .named
        cmp al, 9
        je .named
        cmp al, 13
        je .named
        stosb
        loop .copy
        jmp usage                       ; no DOS path is that long
.named:
        xor al, al
        stosb

        mov ax, cs                      ; the image goes to the first paragraph behind us
        mov bx, image
        mov cl, 4
        shr bx, cl
        inc bx
        add ax, bx
        mov [entry+2], ax

        mov ax, 3D00h
        mov dx, file_name
        int 21h
        jc cannot_read
        mov bx, ax
        push ds
        mov ds, [entry+2]
        xor dx, dx
        mov cx, IMAGE_MAX
        mov ah, 3Fh
        int 21h
        pop ds
        pushf
        push ax
        mov ah, 3Eh
        int 21h
        pop ax
        popf
        jc cannot_read
        cmp ax, IMAGE_MAX
        jae too_large

        mov ax, [args]
        mov [args_ptr], ax
        mov [args_ptr+2], cs
        push ds                         ; strategy, then interrupt, with ES:BX = request
        pop es
        mov bx, request
        mov ds, [entry+2]
        mov ax, [6]
        mov dx, [8]
        push cs
        pop ds
        mov [entry], ax
        call far [entry]
        mov [entry], dx
        push cs
        pop es
        mov bx, request
        call far [entry]
        push cs
        pop ds

        mov ax, [request+3]
        test ax, 8000h
        jnz init_failed

        mov dx, msg_loaded
        mov ah, 09h
        int 21h

        mov dx, [request+0Eh]           ; paragraphs to keep: up to the driver's break address
        add dx, 15
        mov cl, 4
        shr dx, cl
        add dx, [request+10h]
        mov ax, cs
        sub dx, ax
        mov ax, 3100h
        int 21h

already_loaded:
        mov dx, msg_present
        mov ah, 09h
        int 21h
        mov ax, 4C02h
        int 21h

usage:
        mov dx, msg_usage
        jmp short fail
cannot_read:
        mov dx, msg_read
        jmp short fail
too_large:
        mov dx, msg_large
        jmp short fail
init_failed:
        mov dx, msg_init
fail:
        mov ah, 09h
        int 21h
        mov ax, 4C01h
        int 21h

msg_loaded  db 'KORVALD: date driver KORVA.SYS loaded', 13, 10, '$'
msg_present db 'KORVALD: date driver KORVA.SYS is already loaded, not loaded again', 13, 10, '$'
msg_usage   db 'usage: KORVALD C:\KORVA.SYS 1950', 13, 10, '$'
msg_read    db 'KORVALD: cannot read the driver, not loaded', 13, 10, '$'
msg_large   db 'KORVALD: the file is too large for KORVA.SYS, not loaded', 13, 10, '$'
msg_init    db 'KORVALD: the driver refused to load', 13, 10, '$'

FILE_NAME_MAX equ 80

entry   dw 0, 0
args    dw 0
request:
        db 17h, 0, 0                    ; length, unit, command INIT
        dw 0                            ; status
        times 8 db 0
        db 0                            ; units
        dw 0, 0                         ; break address
args_ptr:
        dw 0, 0                         ; the text after DEVICE=
        db 0
file_name times FILE_NAME_MAX + 1 db 0
image:
