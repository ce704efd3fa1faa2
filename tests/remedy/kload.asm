; KLOAD.COM: loads a DOS device driver where CONFIG.SYS cannot (DOSBox reads none) and stays
; resident with it.  Usage: KLOAD KORVA.SYS 1950
; The command tail goes to the driver's INIT request as the text after "DEVICE=".
        cpu 8086
        bits 16
        org 100h

IMAGE_MAX equ 4096

start:
        mov si, 81h
.skip:
        lodsb
        cmp al, ' '
        je .skip
        cmp al, 13
        je usage
        dec si
        mov [args], si
        mov di, file_name               ; the path, as an ASCIIZ name
.copy:
        lodsb
        cmp al, ' '
        je .named
        cmp al, 9
        je .named
        cmp al, 13
        je .named
        stosb
        jmp short .copy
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
        jc cannot_read
        mov ah, 3Eh
        int 21h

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

usage:
        mov dx, msg_usage
        jmp short fail
cannot_read:
        mov dx, msg_read
        jmp short fail
init_failed:
        mov dx, msg_init
fail:
        mov ah, 09h
        int 21h
        mov ax, 4C01h
        int 21h

msg_loaded db 'KLOAD: driver loaded', 13, 10, '$'
msg_usage  db 'usage: KLOAD DRIVER.SYS [parameters]', 13, 10, '$'
msg_read   db 'KLOAD: cannot read the driver', 13, 10, '$'
msg_init   db 'KLOAD: the driver refused to load', 13, 10, '$'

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
file_name times 80 db 0
image:
