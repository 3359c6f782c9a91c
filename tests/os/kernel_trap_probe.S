# probe_call(fn, seed): loads the callee-saved registers with seed+1 .. seed+4, calls fn(),
# and returns 1 when they and the stack pointer came back unchanged, else 0.
    .text
    .globl probe_call
    .type probe_call,@function
probe_call:
    push %ebp
    push %ebx
    push %esi
    push %edi
    mov 20(%esp), %eax          # fn
    mov 24(%esp), %edx          # seed
    sub $12, %esp               # keep esp % 16 == 0 at the call
    mov %esp, 4(%esp)
    mov %edx, 8(%esp)
    lea 1(%edx), %ebx
    lea 2(%edx), %esi
    lea 3(%edx), %edi
    lea 4(%edx), %ebp
    call *%eax
    xor %eax, %eax
    cmp 4(%esp), %esp
    jne 1f
    mov 8(%esp), %edx
    lea 1(%edx), %ecx
    cmp %ecx, %ebx
    jne 1f
    lea 2(%edx), %ecx
    cmp %ecx, %esi
    jne 1f
    lea 3(%edx), %ecx
    cmp %ecx, %edi
    jne 1f
    lea 4(%edx), %ecx
    cmp %ecx, %ebp
    jne 1f
    mov $1, %eax
1:  add $12, %esp
    pop %edi
    pop %esi
    pop %ebx
    pop %ebp
    ret
    .size probe_call, .-probe_call

    .section .note.GNU-stack,"",@progbits
