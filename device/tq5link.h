/* The board access library's C interface, as the program imports it by name at run time.
 * Results are signed 32-bit; 0 is success unless a function's comment says otherwise.
 * NOR lengths count 16-bit words, SPI lengths count bytes; addresses are byte addresses. */
#ifndef VELDMARK_DEVICE_TQ5LINK_H
#define VELDMARK_DEVICE_TQ5LINK_H

#include <stdint.h>

#if defined(__GNUC__)
#define TQ5LINK_API __attribute__((visibility("default")))
#else
#define TQ5LINK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Fills table[0..count-1] with the attached board numbers; gives the count, 0 for none, negative
 * on failure. At most 256 entries are written. */
TQ5LINK_API int32_t EnumAttachIPDev(int32_t table[256]);
/* Gives a handle; only a value above 0 is an open board. */
TQ5LINK_API int32_t OpenIPDev(int32_t board, int32_t reserved);
TQ5LINK_API int32_t CloseIPDev(int32_t h);

TQ5LINK_API int32_t fmReadDataBuffer(int32_t h, void* buf, uint32_t addr, uint32_t words);
TQ5LINK_API int32_t fmWriteDataBuffer(int32_t h, const void* buf, uint32_t addr, uint32_t words);
TQ5LINK_API int32_t fmSectorErase(int32_t h, uint32_t addr);
TQ5LINK_API int32_t fmWriteProgram(int32_t h, const char* path);

TQ5LINK_API int32_t SPIFLASH_open(int32_t h);
TQ5LINK_API int32_t SPIFLASH_read_data(int32_t h, uint32_t addr, void* buf, uint32_t bytes);
/* Negative is failure; zero and positive results are success. */
TQ5LINK_API int32_t SPIFLASH_page_program(int32_t h, uint32_t addr, const void* buf,
                                          uint32_t bytes);
TQ5LINK_API int32_t SPIFLASH_block_erase(int32_t h, uint32_t addr);
TQ5LINK_API int32_t SPIFLASH_sector_erase(int32_t h, uint32_t addr);
TQ5LINK_API int32_t SPIFLASH_close(int32_t h);

/* time: year, month, day of week, day, hour, minute, second, milliseconds.
 * out: the calendar time as 100 ns units since 1601-01-01, little-endian. */
TQ5LINK_API int32_t IPTimeToFileTime(const uint16_t time[8], uint8_t out[8]);

#ifdef __cplusplus
}
#endif

#endif
