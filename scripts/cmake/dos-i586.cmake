# trackdos.exe: the machine's own gcc in freestanding 32-bit mode, linked with ld into a flat
# image that our DPMI host (nasm) loads. i586, not i686: DOSBox's CPU has no CMOV.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i586)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
# Nothing links a hosted executable here; the compiler checks build a static library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(DOS_COMMON_FLAGS
    "-m32 -march=i586 -ffreestanding -fno-pic -fno-pie -fno-stack-protector -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-builtin")
set(CMAKE_C_FLAGS_INIT "${DOS_COMMON_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${DOS_COMMON_FLAGS} -fno-exceptions -fno-rtti -fno-threadsafe-statics")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-nostdlib -static")
