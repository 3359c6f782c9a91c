# Some Linux kernels run without 32-bit x86 support (ia32 emulation off): -m32 programs then
# fail with "Exec format error". There every built program and test runs under qemu's i386
# user-mode emulator instead, through CMake's emulator hook and the KORVEX_I386_RUNNER define.
file(WRITE ${CMAKE_BINARY_DIR}/i386_probe.c "int main(void) { return 0; }\n")
try_run(KORVEX_I386_RUN KORVEX_I386_COMPILE ${CMAKE_BINARY_DIR}/i386_probe
        ${CMAKE_BINARY_DIR}/i386_probe.c)
set(KORVEX_I386_RUNNER "")
if(NOT KORVEX_I386_RUN EQUAL 0)
  find_program(KORVEX_QEMU_I386 qemu-i386)
  if(NOT KORVEX_QEMU_I386)
    message(FATAL_ERROR "this kernel cannot run 32-bit programs and qemu-i386 is missing "
                        "(apt-get install qemu-user)")
  endif()
  set(KORVEX_I386_RUNNER ${KORVEX_QEMU_I386})
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVEX_QEMU_I386})
  message(STATUS "32-bit programs run under ${KORVEX_QEMU_I386}")
endif()
