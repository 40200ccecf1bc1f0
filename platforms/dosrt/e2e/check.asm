; check.com: prints the machine state that trackdos.exe must leave behind, on one line:
;   mode=MM pitmax=NNNN pe=P fpu=F vec1c=SSSS:OOOO vec1b=... vec08=... vec09=...
; mode: the BIOS video mode (int 10h 0Fh); pitmax: the largest count read back from channel 0
; of the timer over a few thousand samples (the divisor, give or take, so about FFFF at the
; BIOS's rate and about 174D at 200 Hz); pe: 1 when DOS itself runs in virtual-8086 mode
; (the protection bit of the machine status word); fpu: 1 with a coprocessor; vecNN: the
; real-mode vectors of the user tick, of Ctrl-Break (which DOS does not put back when a
; program ends) and of the timer and keyboard interrupts.
; With V on its command line (CHECK.COM V) it adds, for every VBE mode of 640 x 480 at 24 or
; 32 bits per pixel, " vbeMMMM=BB/PPPP": the bits per pixel and the bytes per scan line (hex).
        org     100h
        bits    16
        cpu     386
start:
        mov     ah, 0Fh
        int     10h
        mov     [mode], al
        xor     bx, bx              ; largest count so far
        mov     cx, 20000
.sample:
        mov     al, 0               ; latch channel 0
        out     43h, al
        in      al, 40h
        mov     ah, al
        in      al, 40h
        xchg    al, ah
        cmp     ax, bx
        jbe     .next
        mov     bx, ax
.next:
        loop    .sample
        mov     [pitmax], bx
        mov     dx, s_mode
        call    puts
        mov     al, [mode]
        call    hex2
        mov     dx, s_pit
        call    puts
        mov     ax, [pitmax]
        call    hex4
        mov     dx, s_pe
        call    puts
        smsw    ax                  ; PE set under DOS: a memory manager runs it in V86 mode
        and     al, 1
        call    hex1
        mov     dx, s_fpu
        call    puts
        fninit                      ; a coprocessor clears its status word
        mov     word [fpusw], 5A5Ah
        fnstsw  [fpusw]
        xor     al, al
        cmp     word [fpusw], 0
        jne     .fpu_shown
        inc     al
.fpu_shown:
        call    hex1
        mov     si, vectors
.vector:
        lodsb                       ; the number, then its name
        or      al, al
        jz      .vectors_done
        mov     [vecnum], al
        mov     dx, si
        add     si, VECNAME
        call    puts
        mov     ah, 35h
        mov     al, [vecnum]
        push    si
        int     21h
        pop     si
        mov     ax, es
        call    hex4
        mov     dl, ':'
        call    putc
        mov     ax, bx
        call    hex4
        jmp     .vector
.vectors_done:
        push    cs
        pop     es
        mov     si, 81h             ; the command tail: V asks for the VBE modes
.tail:
        lodsb
        cmp     al, ' '
        je      .tail
        and     al, 0DFh
        cmp     al, 'V'
        jne     .done
        call    vbe_modes
.done:
        mov     dx, s_eol
        call    puts
        mov     ax, 4C00h
        int     21h

; Lists the 640 x 480 modes at 24 or 32 bits per pixel from the VBE mode list.
vbe_modes:
        mov     ax, 4F00h
        mov     di, vbeinfo
        int     10h
        cmp     ax, 004Fh
        jne     .none
        lfs     si, [vbeinfo + 0Eh] ; the mode list, ended by FFFFh
.next:
        mov     cx, [fs:si]
        add     si, 2
        cmp     cx, 0FFFFh
        je      .end
        mov     [vbemode], cx
        push    cs
        pop     es
        mov     di, modeinfo
        mov     ax, 4F01h
        int     10h
        cmp     ax, 004Fh
        jne     .next
        cmp     word [modeinfo + 12h], 640
        jne     .next
        cmp     word [modeinfo + 14h], 480
        jne     .next
        mov     al, [modeinfo + 19h]
        cmp     al, 24
        je      .show
        cmp     al, 32
        jne     .next
.show:
        mov     dx, s_vbe
        call    puts
        mov     ax, [vbemode]
        call    hex4
        mov     dl, '='
        call    putc
        mov     al, [modeinfo + 19h]
        call    hex2
        mov     dl, '/'
        call    putc
        mov     ax, [modeinfo + 10h]
        call    hex4
        jmp     .next
.none:
        mov     dx, s_novbe
        call    puts
.end:
        ret

puts:   mov     ah, 09h
        int     21h
        ret
putc:   mov     ah, 02h
        int     21h
        ret
hex4:   push    ax
        mov     al, ah
        call    hex2
        pop     ax
hex2:   push    ax
        shr     al, 4
        call    hex1
        pop     ax
hex1:   and     al, 0Fh
        add     al, '0'
        cmp     al, '9'
        jbe     .out
        add     al, 'A' - '9' - 1
.out:   mov     dl, al
        jmp     putc

s_mode  db      'mode=$'
s_pit   db      ' pitmax=$'
s_pe    db      ' pe=$'
s_fpu   db      ' fpu=$'
s_vbe   db      ' vbe$'
s_novbe db      ' novbe$'
s_eol   db      13, 10, '$'
VECNAME equ     8
vectors db      1Ch, ' vec1c=$'
        db      1Bh, ' vec1b=$'
        db      08h, ' vec08=$'
        db      09h, ' vec09=$'
        db      0
mode    db      0
vecnum  db      0
pitmax  dw      0
fpusw   dw      0
vbemode dw      0
        align   16
vbeinfo:                            ; 512 bytes for 4F00h, 256 for 4F01h, past the file
modeinfo equ    vbeinfo + 512
