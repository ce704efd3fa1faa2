; An MZ program whose relocation lies inside a fix pattern: the immediate of SUB AX,1900 before
; AAM is a segment value, which the DOS loader rewrites. The program prints "RELOC 00" on every
; date when the word is relocated as its header says; a fix written over it breaks the program.
        bits 16
        cpu 8086

header:
        db 'MZ'
        dw (file_end - header) % 512    ; bytes in the last page
        dw (file_end - header + 511) / 512
        dw 1                            ; relocation entries
        dw (code - header) / 16         ; header paragraphs
        dw 0010h, 0FFFFh                ; extra memory, least and most
        dw 0, 0FFFEh                    ; SS:SP, relative to the load segment
        dw 0                            ; checksum
        dw start - code, 0              ; CS:IP
        dw relocations - header
        dw 0                            ; overlay
relocations:
        dw relocated - code, 0          ; the word at CS:relocated
        align 16, db 0

code:
start:
        push cs
        pop ds
        mov ax, cs                      ; the load segment: CS is the module's first paragraph
        add ax, 076Ch
        db 2Dh                          ; SUB AX, 076Ch + the load segment, which leaves 0
relocated:
        dw 076Ch
        aam                             ; AH, AL = the digits of 0
        add ax, 3030h
        mov [digits - code], ah
        mov [digits - code + 1], al
        mov dx, message - code
        mov ah, 09h
        int 21h
        mov ax, 4C00h
        int 21h

message db 'RELOC '
digits  db '??', 13, 10, '$'
file_end:
