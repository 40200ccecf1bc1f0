# The memory of the real program beyond its code and data: the host allocates DOS_HEAP_BYTES
# after the image, of which crt0.asm keeps the top DOS_STACK_BYTES for the stack; the rest is
# the heap. dossim gives the simulated program a heap of the same size.
set(DOS_HEAP_BYTES 0x00400000)
set(DOS_STACK_BYTES 0x10000)
math(EXPR DOS_PROGRAM_HEAP_BYTES "${DOS_HEAP_BYTES} - ${DOS_STACK_BYTES}")
