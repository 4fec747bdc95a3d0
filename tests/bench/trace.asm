; A single-step tracer for the engine's tests: runs a far routine with the trap flag set and
; records, for every instruction executed, the address of the next one and the registers.
;   +0 TraceRun (far)   +2 Target (far pointer cell)   +4 EntryCount   +6 Entries
;   +8 maximum entries  +10 TraceHandler (the INT 01h handler)
; An entry is 16 bytes: IP, CS, FLAGS, AX, BX, CX, DX, SI.

cpu 8086
bits 16
org 0

kMaxEntries equ 2048

    dw TraceRun, Target, EntryCount, Entries, kMaxEntries, TraceHandler

align 2
Target:     dw 0, 0
EntryCount: dw 0

TraceRun:
    mov word [cs:EntryCount], 0
    pushf
    push bp
    mov bp, sp
    or word [bp + 2], 0100h
    pop bp
    popf
    call far [cs:Target]
    pushf
    push bp
    mov bp, sp
    and word [bp + 2], 0FEFFh
    pop bp
    popf
    retf

TraceHandler:
    push bp
    mov bp, sp
    push ds
    push di
    push cs
    pop ds
    mov di, [EntryCount]
    cmp di, kMaxEntries
    jae .full
    inc word [EntryCount]
    shl di, 1
    shl di, 1
    shl di, 1
    shl di, 1
    add di, Entries
    push ax
    mov ax, [bp + 2]
    mov [di], ax
    mov ax, [bp + 4]
    mov [di + 2], ax
    mov ax, [bp + 6]
    mov [di + 4], ax
    pop ax
    mov [di + 6], ax
    mov [di + 8], bx
    mov [di + 10], cx
    mov [di + 12], dx
    mov [di + 14], si
.full:
    pop di
    pop ds
    pop bp
    iret

align 16
Entries:
