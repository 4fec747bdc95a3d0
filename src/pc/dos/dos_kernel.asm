; The resident part of DOS in low memory: the INT 21h entry (a far jump to the ROM trap where the
; native services run), INT 20h, the default Ctrl-Break handler, the Ctrl-Break path that calls
; the program's INT 23h handler, and the start of a .COM program. Loaded at offset 0 of DOS's
; segment; the word table after the entry tells the services where each part is.
        bits 16
        cpu 8086
        org 0

Int21Entry:
        jmp 0F000h:0                    ; the offset is patched with the ROM trap's
        dw Int20Entry, BreakDefault, BreakCall, StartComProgram, CriticalDefault

; INT 20h ends the program with code 0.
Int20Entry:
        mov ax, 4C00h
        int 21h

; What DOS does on Ctrl-Break unless the program hooks INT 23h: end the program.
BreakDefault:
        stc
        retf

; Fail the call that met a critical error; the program sees the error code.
CriticalDefault:
        mov al, 3
        iret

; Entered from a console function that found Ctrl-C waiting, with the caller's registers and
; its INT 21h frame on the stack. A handler that returns with IRET (or RETF with the carry
; clear) has the function run again; otherwise the program ends.
BreakCall:
        mov [cs:SavedSp], sp
        int 23h
        cmp sp, [cs:SavedSp]
        je .again
        add sp, 2                       ; RETF left the flags the INT pushed
        jnc .again
        mov ax, 4C00h
        int 21h
.again:
        jmp Int21Entry

; Far-called with AX = the program's PSP: its stack at the top of the segment, a zero word on it
; so that a final RET reaches the INT 20h at PSP:0000, then on to PSP:0100 with AX = 0.
StartComProgram:
        cli
        mov ss, ax
        mov sp, 0FFFEh
        sti
        xor bx, bx
        mov [ss:0FFFEh], bx
        push ax
        mov bx, 0100h
        push bx
        xor ax, ax
        xor bx, bx
        retf

SavedSp:
        dw 0
