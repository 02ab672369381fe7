/* The board access library's C interface, as the program imports it by name at run time.
 * Results are signed 32-bit; 0 is success unless a function's comment says otherwise.
 * NOR lengths count 16-bit words, SPI lengths count bytes; addresses are byte addresses. */
#ifndef VELDMARK_DEVICE_TQ5LINK_H
#define VELDMARK_DEVICE_TQ5LINK_H

#include <stdint.h>

/* How the functions are called. The maker's 32-bit Windows library is taken to use __stdcall
 * (WINAPI), the convention of Windows libraries of its kind; a build with TQ5LINK_CDECL defined
 * (CMake: -DVELDMARK_TQ5LINK_CDECL=ON) calls them as __cdecl instead. Without a .def file a
 * __stdcall export carries a decorated name (_Name@N, N the bytes of its arguments), so the
 * loader resolves the plain name first and the decorated forms after it. 64-bit Windows and
 * Linux have one convention only. */
#if defined(_WIN32) && !defined(_WIN64) && !defined(TQ5LINK_CDECL)
#define TQ5LINK_CALL __stdcall
#else
#define TQ5LINK_CALL
#endif

/* Only the library itself exports the functions; the program imports them at run time. */
#if defined(TQ5LINK_BUILDING_LIBRARY) && defined(_WIN32)
#define TQ5LINK_API __declspec(dllexport)
#elif defined(TQ5LINK_BUILDING_LIBRARY) && defined(__GNUC__)
#define TQ5LINK_API __attribute__((visibility("default")))
#else
#define TQ5LINK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Fills table[0..count-1] with the attached board numbers; gives the count, 0 for none, negative
 * on failure. At most 256 entries are written. */
TQ5LINK_API int32_t TQ5LINK_CALL EnumAttachIPDev(int32_t table[256]);
/* Gives a handle; only a value above 0 is an open board. */
TQ5LINK_API int32_t TQ5LINK_CALL OpenIPDev(int32_t board, int32_t reserved);
TQ5LINK_API int32_t TQ5LINK_CALL CloseIPDev(int32_t h);

TQ5LINK_API int32_t TQ5LINK_CALL fmReadDataBuffer(int32_t h, void* buf, uint32_t addr,
                                                  uint32_t words);
TQ5LINK_API int32_t TQ5LINK_CALL fmWriteDataBuffer(int32_t h, const void* buf, uint32_t addr,
                                                   uint32_t words);
TQ5LINK_API int32_t TQ5LINK_CALL fmSectorErase(int32_t h, uint32_t addr);
TQ5LINK_API int32_t TQ5LINK_CALL fmWriteProgram(int32_t h, const char* path);

TQ5LINK_API int32_t TQ5LINK_CALL SPIFLASH_open(int32_t h);
TQ5LINK_API int32_t TQ5LINK_CALL SPIFLASH_read_data(int32_t h, uint32_t addr, void* buf,
                                                    uint32_t bytes);
/* Negative is failure; zero and positive results are success. */
TQ5LINK_API int32_t TQ5LINK_CALL SPIFLASH_page_program(int32_t h, uint32_t addr, const void* buf,
                                                       uint32_t bytes);
TQ5LINK_API int32_t TQ5LINK_CALL SPIFLASH_block_erase(int32_t h, uint32_t addr);
TQ5LINK_API int32_t TQ5LINK_CALL SPIFLASH_sector_erase(int32_t h, uint32_t addr);
TQ5LINK_API int32_t TQ5LINK_CALL SPIFLASH_close(int32_t h);

/* time: year, month, day of week, day, hour, minute, second, milliseconds.
 * out: the calendar time as 100 ns units since 1601-01-01, little-endian. */
TQ5LINK_API int32_t TQ5LINK_CALL IPTimeToFileTime(const uint16_t time[8], uint8_t out[8]);

#ifdef __cplusplus
}
#endif

#endif
