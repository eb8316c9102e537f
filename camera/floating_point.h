// The floating-point arithmetic the camera's results are proven with. On 32-bit x86 the x87 unit
// rounds intermediates to extended precision, so a build using it would give rays that differ in
// their last bits from every other build's (about a quarter of the cross-build ray set, each by
// less than a comparison with a tolerance would notice): such a build stops here.
#pragma once

#if defined(__i386__) && !defined(__SSE2_MATH__)
#error "32-bit x86 builds must do floating-point arithmetic with SSE2 (-msse2 -mfpmath=sse)"
#endif
#if defined(_MSC_VER) && defined(_M_IX86) && (!defined(_M_IX86_FP) || _M_IX86_FP < 2)
#error "32-bit x86 builds must do floating-point arithmetic with SSE2 (/arch:SSE2)"
#endif
