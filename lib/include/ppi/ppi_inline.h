/* The headers' own small functions are static inline, in C89 too (GCC's and Clang's
 * __inline__), so a program that leaves one unused builds with -Wall -Werror. */
#ifndef PPI_INLINE_H
#define PPI_INLINE_H

#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 199901L)
#define PPI_STATIC_INLINE static inline
#else
#define PPI_STATIC_INLINE static __inline__
#endif

#endif /* PPI_INLINE_H */
