; Machine code the start-up runs on the processor itself. Far-called through the jump table
; at the start of the image; each routine returns its result in AX.
        bits 16
        cpu 8086

        jmp near processor_class        ; offset 0
        jmp near protected_mode_bit     ; offset 3

; AX := 0 for an 8086, 8088 or 80186, 1 for an 80286, 2 for an 80386 or later.
; FLAGS bits 12-15 always read as 1 on the first group and can never be set in real mode on
; the 80286. The caller's FLAGS are restored.
processor_class:
        pushf
        pushf
        pop bx
        mov ax, bx
        and ax, 0x0FFF
        push ax
        popf
        pushf
        pop ax
        and ax, 0xF000
        cmp ax, 0xF000
        je .class_8086
        mov ax, bx
        or ax, 0xF000
        push ax
        popf
        pushf
        pop ax
        test ax, 0xF000
        jz .class_80286
        mov ax, 2
        jmp short .done
.class_80286:
        mov ax, 1
        jmp short .done
.class_8086:
        xor ax, ax
.done:
        popf
        retf

; AX := bit 0 (PE) of CR0, read with a 32-bit move. Only for an 80386 or later.
        cpu 386
protected_mode_bit:
        mov eax, cr0
        and ax, 1
        retf
