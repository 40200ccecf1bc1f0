; Start-up code and the machine side of the DOS host's seam, for the freestanding DOS build.
;
; The DPMI host of trackdos.exe enters _start at privilege level 0 with flat selectors in
; CS, DS, ES, SS, interrupts enabled, ESP at the end of the program's memory block and EBX
; equal to it. The heap runs from the end of the image to STACK_BYTES below that.

        bits    32
        cpu     586

%ifndef STACK_BYTES
%error "define STACK_BYTES (platforms/dosrt/image.cmake) as the stack at the top of the memory block"
%endif
FPU_CONTROL     equ 027Fh           ; double precision, round to nearest, all masked

        extern  DOSRT_Main
        extern  DOSRT_HeapInit
        extern  __bss_end
        extern  __init_array_start
        extern  __init_array_end

        section .text.start progbits alloc exec nowrite align=16
        global  _start
_start:
        mov     [DOSRT_OwnData], ds
        fninit
        fldcw   [fpu_control]       ; doubles stay doubles in the x87 registers
        lea     eax, [ebx - STACK_BYTES]
        push    eax
        push    dword __bss_end
        call    DOSRT_HeapInit
        add     esp, 8
        mov     esi, __init_array_start
.constructors:
        cmp     esi, __init_array_end
        jae     .main
        call    [esi]
        add     esi, 4
        jmp     .constructors
.main:
        and     esp, ~15
        call    DOSRT_Main
        mov     ah, 4Ch
        int     21h
.hang:
        jmp     .hang

        section .text
; void PC_Int(uint8_t vector, PC_Regs* regs), a C++ function of dos/seam.h.
; PC_Regs: eax 0, ebx 4, ecx 8, edx 12, esi 16, edi 20, ebp 24, ds 28, es 30, flags 32.
        global  _Z6PC_InthP7PC_Regs
_Z6PC_InthP7PC_Regs:
        push    ebp
        push    ebx
        push    esi
        push    edi
        push    ds
        push    es
        movzx   eax, byte [esp + 28]
        lea     eax, [int_table + eax * 4]
        push    eax                 ; [esp + 4] = the int instruction for the vector
        mov     ebp, [esp + 36]
        push    ebp                 ; [esp] = regs
        mov     cx, [ebp + 28]
        test    cx, cx
        jnz     .ds_set
        mov     cx, ds              ; 0 stands for the program's own data selector
.ds_set:
        mov     dx, [ebp + 30]
        test    dx, dx
        jnz     .es_set
        mov     dx, ds
.es_set:
        mov     es, dx
        mov     ds, cx              ; from here [ebp] and [esp] go through SS
        mov     eax, [ebp + 0]
        mov     ebx, [ebp + 4]
        mov     ecx, [ebp + 8]
        mov     edx, [ebp + 12]
        mov     esi, [ebp + 16]
        mov     edi, [ebp + 20]
        mov     ebp, [ebp + 24]
        clc
        call    [esp + 4]
        push    ebp
        mov     ebp, [esp + 4]
        mov     [ebp + 0], eax
        mov     [ebp + 4], ebx
        mov     [ebp + 8], ecx
        mov     [ebp + 12], edx
        mov     [ebp + 16], esi
        mov     [ebp + 20], edi
        mov     [ebp + 28], ds
        mov     [ebp + 30], es
        pushfd
        pop     dword [ebp + 32]
        pop     dword [ebp + 24]
        add     esp, 8
        pop     es
        pop     ds
        pop     edi
        pop     esi
        pop     ebx
        pop     ebp
        ret

; void PC_OutByte(uint16_t port, uint8_t value), a C++ function of dos/seam.h.
        global  _Z10PC_OutByteth
_Z10PC_OutByteth:
        mov     edx, [esp + 4]
        mov     eax, [esp + 8]
        out     dx, al
        ret

; uint16_t DOSRT_CodeSelector(void)
        global  DOSRT_CodeSelector
DOSRT_CodeSelector:
        xor     eax, eax
        mov     ax, cs
        ret

; Interrupt entries: save everything, reach our own data, run the body, IRETD.
%macro entry 1
        global  DOSRT_Entry%1
DOSRT_Entry%1:
        pushad
        push    ds
        push    es
        push    fs
        push    gs
        cld
        mov     ds, [cs:DOSRT_OwnData]
        mov     es, [cs:DOSRT_OwnData]
        call    [DOSRT_Body + %1 * 4]
        pop     gs
        pop     fs
        pop     es
        pop     ds
        popad
        iretd
%endmacro
        entry   0
        entry   1
        entry   2
        entry   3

; One `int n; ret` per vector, 4 bytes apart.
        align   4
int_table:
%assign v 0
%rep 256
        int     v
        ret
        nop
%assign v v + 1
%endrep

        section .data
        align   4
        global  DOSRT_Body
DOSRT_Body:
        dd      idle_body, idle_body, idle_body, idle_body
DOSRT_OwnData:
        dw      0
fpu_control:
        dw      FPU_CONTROL

        section .text
idle_body:
        ret

        section .note.GNU-stack noalloc noexec nowrite progbits
