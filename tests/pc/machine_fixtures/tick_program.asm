; Waits on the BIOS tick: enables interrupts, halts until the tick count at 0040:006C has
; moved on by CX ticks, and returns in AX how many HLTs it took and in DX the ticks seen.
        bits 16
        org 0

; entry 0: wait for CX ticks
wait_ticks:
        push ds
        mov ax, 0x0040
        mov ds, ax
        xor bx, bx              ; HLT count
        mov dx, [0x006C]        ; start tick
        sti
.again: hlt
        inc bx
        mov ax, [0x006C]
        sub ax, dx
        cmp ax, cx
        jb .again
        mov dx, ax
        mov ax, bx
        pop ds
        retf

; entry 3 words in: a fixed loop of CX iterations with no interrupts, for the cycle count
        times 0x20-($-$$) db 0x90
busy_loop:
        cli
.loop:  mov ax, [bx]
        add ax, 3
        loop .loop
        sti
        retf

; entry at 0x40: HLT with interrupts disabled, which could never wake
        times 0x40-($-$$) db 0x90
halt_forever:
        cli
        hlt
        retf

; entry at 0x60: fill CX bytes at ES:DI with AL, long enough to be stopped inside its REP
        times 0x60-($-$$) db 0x90
fill:
        cld
        rep stosb
        retf
