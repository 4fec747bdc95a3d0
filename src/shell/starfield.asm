; COSMOTEST's star arithmetic and frame loop, run on the processor so that a frame costs what it
; costs the machine. Far-called through the jump table at the start; on every entry DS is the
; star table's segment (4095 records of 16 bytes in a DOS memory block). The image's own cells
; are reached through CS, since DS and ES are taken by the table and the screen.
        bits 16
        cpu 8086

        jmp near CreateStars            ; offset 0
        jmp near AnimateFrame           ; offset 3

; The cells the host sets and reads, at fixed offsets.
ActiveStars:    dw 3                    ; offset 6: the last star index a frame animates
Saturated:      dw 0                    ; offset 8: bit 0 set once a frame was too slow
Seed:           dd 1                    ; offset 10
TimerStart:     dd 0                    ; offset 14: the precision timer's start frame (far)
TimerStop:      dd 0                    ; offset 18: its stop frame (far)
TimerSegment:   dw 0                    ; offset 22: the DS the timer runs with
%if TimerSegment - $$ != 22
  %error "the host reads the cells at the offsets above"
%endif

; A star record.
kX      equ 0
kY      equ 2
kZ      equ 4
kSx     equ 6
kSy     equ 8
kOldSx  equ 10
kOldSy  equ 12
kSpeed  equ 14
kStarBytes equ 16

kMaxActiveStars equ 4094
kRespawnDepth   equ 1023
kNearestDepth   equ 6
kCentreX        equ 319
kCentreY        equ 99
kScreenSegment  equ 0B800h

; AX := a number from 0 to AX - 1: seed := seed * 08088405h + 1 (mod 2^32), then the top word
; of the 48-bit product seed * n. Keeps SI and BP.
NextRandom:
        mov cx, ax
        mov ax, [cs:Seed]               ; the seed's low word times the multiplier's high word
        mov bx, 0808h                   ; only counts in the low word of the product
        mul bx
        mov di, ax
        mov ax, [cs:Seed + 2]
        mov bx, 8405h
        mul bx
        add di, ax
        mov ax, [cs:Seed]
        mul bx
        add dx, di
        add ax, 1
        adc dx, 0
        mov [cs:Seed], ax
        mov [cs:Seed + 2], dx
        mov bx, dx
        mul cx
        mov di, dx                      ; the carry into the top word from the low product
        mov ax, bx
        mul cx
        add ax, di
        adc dx, 0
        mov ax, dx
        ret

; x := a number from 0 to 639, then y := twice one from 0 to 199, for the star at SI.
DrawPlace:
        mov ax, 640
        call NextRandom
        mov [si + kX], ax
        mov ax, 200
        call NextRandom
        shl ax, 1
        mov [si + kY], ax
        ret

; The numerator of a source value is its low byte as the high byte of a signed word.
%macro NUMERATOR 1
        mov ah, [si + %1]
        xor al, al
        cwd
%endmacro

; sx and sy of the star at SI from its x, y and its depth in BX, as the frames project them:
; the row quotient shifted right arithmetically.
ProjectInFlight:
        NUMERATOR kX
        idiv bx
        add ax, kCentreX
        mov [si + kSx], ax
        NUMERATOR kY
        idiv bx
        sar ax, 1
        add ax, kCentreY
        mov [si + kSy], ax
        ret

; DI := the offset of pixel (AX, DX) in the 640x200 screen, AL := its bit. Even rows from 0,
; odd rows from 2000h, 80 bytes a row.
PixelAt:
        mov bx, dx
        shr bx, 1
        sbb di, di
        and di, 2000h
        mov cl, 4
        shl bx, cl
        add di, bx                      ; + row / 2 * 16
        shl bx, 1
        shl bx, 1
        add di, bx                      ; + row / 2 * 64
        mov bx, ax
        mov cl, 3
        shr bx, cl
        add di, bx
        mov cl, al
        and cl, 7
        mov al, 80h
        shr al, cl
        ret

; ---------------------------------------------------------------------------------------------
; Creates CX stars from index AX on: z, x, y and speed drawn in this order until the star lies
; inside the screen, projected as at creation (the row quotient halved towards zero).
CreateStars:
        mov bx, kStarBytes
        mul bx
        mov si, ax
        mov ax, cx
        mul bx
        add ax, si
        mov bp, ax                      ; the end of the run
        cmp si, bp
        jae .done
.draw:
        mov ax, 1023
        call NextRandom
        add ax, 5
        mov [si + kZ], ax
        call DrawPlace
        mov ax, 5
        call NextRandom
        inc ax
        mov [si + kSpeed], ax
        mov bx, [si + kZ]
        NUMERATOR kX
        idiv bx
        add ax, kCentreX
        mov [si + kSx], ax
        NUMERATOR kY
        idiv bx
        cwd
        sub ax, dx
        sar ax, 1
        add ax, kCentreY
        mov [si + kSy], ax
        ; it counts when z > 5, 0 < sx < 639 and 0 < sy < 199
        cmp word [si + kZ], 5
        jle .draw
        mov ax, [si + kSx]
        dec ax
        cmp ax, 638                     ; sx - 1 within 0-637
        jae .draw
        mov ax, [si + kSy]
        dec ax
        cmp ax, 198                     ; sy - 1 within 0-197
        jae .draw
        add si, kStarBytes
        cmp si, bp
        jb .draw
.done:
        retf

; ---------------------------------------------------------------------------------------------
; The precision timer's frames live in the benchmark's image and run with its DS.
%macro TIMER_CALL 1
        push ds
        mov ds, [cs:TimerSegment]
        call far [cs:%1]
        pop ds
%endmacro

; One frame: stars 0 to ActiveStars move, stars that left the view start again far away (the
; count growing while frames are timed), and each star that moved is erased and drawn again
; by read-modify-write of its screen byte. Timed unless saturated. Returns AX = ActiveStars.
AnimateFrame:
        mov ax, kScreenSegment
        mov es, ax
        test byte [cs:Saturated], 1
        jnz .untimed
        TIMER_CALL TimerStart
.untimed:
        mov bp, [cs:ActiveStars]
        inc bp
        mov cl, 4
        shl bp, cl                      ; the end of the stars this frame animates
        xor si, si
.star:
        mov bx, [si + kZ]
        sub bx, [si + kSpeed]
        mov [si + kZ], bx
        mov ax, [si + kSx]
        mov [si + kOldSx], ax
        mov ax, [si + kSy]
        mov [si + kOldSy], ax
        call ProjectInFlight
        cmp bx, kNearestDepth
        jl .respawn
        cmp word [si + kSx], 640
        jae .respawn
        cmp word [si + kSy], 200
        jae .respawn
.placed:
        mov ax, [si + kSx]
        cmp ax, [si + kOldSx]
        jne .moved
        mov ax, [si + kSy]
        cmp ax, [si + kOldSy]
        je .next
.moved:
        mov ax, [si + kOldSx]
        mov dx, [si + kOldSy]
        call PixelAt
        not al
        and [es:di], al
        mov ax, [si + kSx]
        mov dx, [si + kSy]
        call PixelAt
        or [es:di], al
.next:
        add si, kStarBytes
        cmp si, bp
        jae .stars_done
        jmp .star
.stars_done:
        test byte [cs:Saturated], 1
        jnz .done
        TIMER_CALL TimerStop
.done:
        mov ax, [cs:ActiveStars]
        retf

.respawn:
        mov word [si + kZ], kRespawnDepth
        mov ax, 5
        call NextRandom
        inc ax
        mov [si + kSpeed], ax
        call DrawPlace
        test byte [cs:Saturated], 1
        jnz .reproject
        cmp word [cs:ActiveStars], kMaxActiveStars
        jae .reproject
        inc word [cs:ActiveStars]
.reproject:
        mov bx, kRespawnDepth
        call ProjectInFlight
        jmp .placed
