/*
 * Downloads a firmware image to an SP, either over the serial line's block protocol or through
 * SCSI WRITE BUFFER commands. Both DownloadFirmare forms read the image in 8192-byte chunks
 * through ReadChunk. The serial form starts with an INF command, or for an install writes the IND
 * frame straight onto the port. It then sends each block with a header, a status, the block
 * itself, its checksum and a second status. It ends with an install header, or with a final status
 * and possibly a PROM command. The SCSI form sends numbered chunks and closes the download with an
 * empty WRITE BUFFER.
 */
#include "connect/qw_firmware_download.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <ios>
#include <istream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "connect/qw_connect_globals.h"
#include "connect/qw_pipe_command.h"
#include "connect/qw_scsi_commands.h"
#include "connect/qw_scsi_pipe.h"
#include "connect/qw_serial_commands.h"
#include "connect/qw_sync_pipe.h"
#include "foundation/qw_globals.h"
#include "platform/serial_port.h"

namespace {

// One block of the serial form and one chunk of the SCSI form; the checksum sums 8192 / 4 = 2048
// words.
constexpr size_t kBlockSize = 8192;
// Returned by QW_ReadSerialStatus when its attempts run out; its low byte 8 is nonzero, so callers
// treat it as a failed status.
constexpr int kTimeOutCode = 8;
// A failed wait or read on the line; its low byte 0xFF is nonzero as well.
constexpr uint32_t kStatusReadFailed = 0xFFFFFFFF;
constexpr uint32_t kResendCode = 2;
constexpr int kMaxSends = 5;
// A plain download of more than 128 blocks, that is more than 128 × 8192 = 1 MiB of image, ends
// with a PROM command.
constexpr uint32_t kPromBlockCount = 128;
constexpr size_t kIndReplyLength = 8;
// The disk map of an install to chosen disks: where it goes in the first chunk.
constexpr size_t kDiskMapOffset = 46;
// The byte of the first chunk whose bit 0x02 is set once the disk map has been written into that
// chunk.
constexpr size_t kDiskMapFlagOffset = 42;
constexpr uint8_t kDiskMapFlag = 0x02;

// Process-wide waits, read at every status read and after the IND frame.
QW_FirmwareTiming g_timing;

// Fills chunk from the image until it is full or the image ends; returns
// false with the failure's text when reading the image failed.
bool ReadChunk(std::istream& image, uint8_t* chunk, size_t size, size_t& got, std::string& failure) {
    // The stream is read byte by byte until size bytes are stored or get() returns end of file, so
    // a short image leaves got below size.
    got = 0;
    try {
        while (got < size) {
            int c = image.get();
            if (c == std::char_traits<char>::eof()) break;
            chunk[got++] = static_cast<uint8_t>(c);
        }
    } catch (const std::ios_base::failure& e) {
        // A stream told to throw at its end has ended; anything else failed.
        if (image.eof() && !image.bad()) return true;
        failure = e.what();
        return false;
    } catch (const std::exception& e) {
        failure = e.what();
        return false;
    } catch (...) {
        // A thrown value that is not a std::exception gets the generic stream text.
        failure = QW_CONNECT_GLOBALS::GetStreamExceptionText();
        return false;
    }
    return true;
}

constexpr char kTag[] = "QW_DownloadFirmare";

// Adds the block's 2048 big-endian 32-bit words, wrapping modulo 2^32, so the zero padding of a
// short last block adds nothing.
uint32_t Checksum(const uint8_t* block) {
    uint32_t sum = 0;
    for (size_t i = 0; i < kBlockSize; i += 4) sum += QW_GetBigEndian32(kTag, block + i);
    return sum;
}

// Turns an errno value from a serial write into an error that carries the sync pipe's text for
// that value.
QW_DebugErrorMessage SystemError(const char* origin, int code) {
    return QW_ConnectError(origin, QW_SyncPipeErrorText(code), static_cast<uint32_t>(code));
}

// Only the status's low byte picks the serial error text; the whole status is kept as the error's
// value.
QW_DebugErrorMessage StatusError(const char* origin, uint32_t status) {
    return QW_ConnectError(origin, QW_CONNECT_GLOBALS::GetGenericSerialErrorCode(static_cast<int>(status & 0xFF)),
                           status);
}

}  // namespace

bool QW_FirmwareImage::Open(const std::string& path) {
    // buffer_ is declared before stream_, so the stream is destroyed before the buffer it reads
    // from.
    platform::OpenedFile file = platform::OpenInputFile(path, kMaxBytes);
    if (!file.IsOpen()) return false;
    buffer_ = std::make_unique<platform::BoundedFileBuffer>(std::move(file), kMaxBytes);
    stream_ = std::make_unique<std::istream>(buffer_.get());
    return true;
}

// Hands back the old waits so that a caller can restore them afterwards.
QW_FirmwareTiming QW_SetFirmwareTiming(const QW_FirmwareTiming& timing) {
    QW_FirmwareTiming previous = g_timing;
    g_timing = timing;
    return previous;
}

int QW_WriteSerialBytes(int handle, const uint8_t* data, size_t n) {
    const QW_SerialTiming& timing = QW_SyncPipe::GetTiming();
    platform::SerialDescriptor line(handle);
    size_t sent = 0;
    int failed = 0;
    while (sent < n) {
        // A negative result is the negated errno value and is returned as is. Zero-byte writes are
        // counted over the whole call and the count is never reset, so one more than writeAttempts
        // of them gives ETIMEDOUT.
        long w = line.Write(data + sent, n - sent, timing.writeWaitMs);
        if (w < 0) return static_cast<int>(-w);
        if (w == 0 && ++failed > timing.writeAttempts) return ETIMEDOUT;
        sent += static_cast<size_t>(w);
    }
    return 0;
}

int QW_WriteSerialHeader(uint32_t value, uint32_t type, int handle) {
    uint8_t header[8];
    QW_PutBigEndian32(kTag, header, value);
    QW_PutBigEndian32(kTag, header + 4, type);
    return QW_WriteSerialBytes(handle, header, sizeof header);
}

uint32_t QW_ReadSerialStatus(int handle, int wait) {
    // By default a short wait is 6001 tries of 10 ms and a long wait is 1201 tries of 1000 ms.
    // Every try uses up one attempt, whether or not a byte came, so the four bytes use four of
    // them.
    const bool longWait = wait == 1;
    const int waitMs = longWait ? g_timing.longStatusWaitMs : g_timing.shortStatusWaitMs;
    const int attempts = longWait ? g_timing.longStatusAttempts : g_timing.shortStatusAttempts;
    platform::SerialDescriptor line(handle);
    uint32_t value = 0;
    int got = 0;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        int ready = line.WaitReadable(waitMs);
        if (ready < 0) return kStatusReadFailed;
        if (ready == 0) continue;
        uint8_t byte = 0;
        long n = line.Read(&byte, 1);
        if (n < 0) return kStatusReadFailed;
        if (n == 0) continue;
        // Bytes arrive most significant first: 00 00 01 02 gives 0x00000102, whose low byte 2 asks
        // for the block again.
        value = value << 8 | byte;
        if (++got == 4) return value;
    }
    return kTimeOutCode;
}

uint32_t QW_SwapBytes32(uint32_t value) {
    // The value's bytes are stored big-endian and read back in host order. On a little-endian host
    // 0x01020304 becomes 0x04030201; on a big-endian host it is unchanged.
    uint8_t b[4];
    QW_PutBigEndian32(kTag, b, value);
    uint32_t out;
    std::memcpy(&out, b, sizeof out);
    return out;
}

QW_DebugErrorMessage QW_SyncPipe::DownloadFirmare(std::istream& image, int installOption, int downloadOption,
                                                  const QW_DiskMap* diskMap) {
    static const char kOrigin[] = "QW_SyncPipe::DownloadFirmare()";
    // Only the SCSI form can place a disk map, so the serial form refuses one before it touches
    // the line.
    if (diskMap != nullptr) return QW_ConnectError(kOrigin, QW_CONNECT_GLOBALS::GetSerialDiskDownloadText());
    const bool install = installOption == 1;
    // The block protocol runs on the port the opening exchange was made over.
    QW_PipeOpenHold hold(*this);

    if (!install) {
        // A plain download starts with an INF command, and its failure ends the download.
        QW_ReplyBuffer reply(8);
        QW_INFCommand inf(reply);
        QW_DebugErrorMessage result = ExecuteCommand(inf);
        if (!result.IsOK()) return result;
    } else {
        // The IND frame goes straight onto the line, so the line must be open.
        if (IsClosed()) {
            QW_DebugErrorMessage opened = _openPipe();
            if (!opened.IsOK()) return opened;
        }
        static const uint8_t kInd[] = {0x01, 0x00, 0x06, 'I', 'N', 'D', 0x45, 0x0A};
        port_.Write(kInd, sizeof kInd, GetTiming().writeWaitMs);
        // The sleep gives the SP time to answer before one read takes whatever has arrived. Fewer
        // than 8 bytes is an error, and the error's value is the count received.
        std::this_thread::sleep_for(std::chrono::milliseconds(g_timing.indReplyWaitMs));
        uint8_t reply[kIndReplyLength];
        long got = port_.Read(reply, sizeof reply);
        if (got < static_cast<long>(kIndReplyLength)) {
            return QW_ConnectError("QW_SerialPipe::DownloadFirmware() - INF Status.",
                                   "Did not receive proper response from storage system.",
                                   static_cast<uint32_t>(got < 0 ? 0 : got));
        }
    }

    // The block protocol writes to the raw descriptor of the line that hold keeps open.
    const int handle = GetFileDescriptor(1);
    std::vector<uint8_t> block(kBlockSize);
    uint32_t blocks = 0;
    for (;; ++blocks) {
        // Zeroing first pads a short last block, which is still sent as a full 8192 bytes.
        std::fill(block.begin(), block.end(), 0);
        size_t got = 0;
        std::string failure;
        if (!ReadChunk(image, block.data(), kBlockSize, got, failure)) return QW_ConnectError(kOrigin, failure);
        // The loop ends only here, so blocks equals the number of blocks sent.
        if (got == 0) break;

        if (blocks == 0) {
            // The image's own length field (bytes 4-7) plus the block ahead of it.
            uint32_t value = QW_GetBigEndian32(kTag, block.data() + 4) + static_cast<uint32_t>(kBlockSize);
            int code = QW_WriteSerialHeader(value, kQW_InfHeader, handle);
            if (code != 0) return SystemError("QW_SyncPipe::DownloadFirmare() - INF Header Block", code);
            uint32_t status = QW_ReadSerialStatus(handle, 0);
            if ((status & 0xFF) != 0) return StatusError("QW_SyncPipe::DownloadFirmare() - INF Header Staus", status);
        }

        // Each send repeats the header, status, block and checksum. Status code 2 asks for another
        // send, up to kMaxSends sends of the same block.
        for (int send = 1;; ++send) {
            // The data header's value is the block's number, counting from 0.
            int code = QW_WriteSerialHeader(blocks, kQW_DataHeader, handle);
            if (code != 0) return SystemError("QW_SyncPipe::DownloadFirmare() - Data Header", code);
            uint32_t status = QW_ReadSerialStatus(handle, 0);
            if ((status & 0xFF) != 0) return StatusError("QW_SyncPipe::DownloadFirmware - Data Status", status);
            code = QW_WriteSerialBytes(handle, block.data(), kBlockSize);
            if (code != 0) return SystemError("QW_Syncpipe::DownloadFirmare() - Data Block", code);
            uint8_t sum[4];
            QW_PutBigEndian32(kTag, sum, Checksum(block.data()));
            code = QW_WriteSerialBytes(handle, sum, sizeof sum);
            if (code != 0) {
                return QW_ConnectError(kOrigin, "Error Writing CheckSum Block", static_cast<uint32_t>(code));
            }
            status = QW_ReadSerialStatus(handle, 0);
            if ((status & 0xFF) == 0) break;
            if ((status & 0xFF) == kResendCode) {
                if (send >= kMaxSends) break;
                continue;
            }
            return StatusError("QW_SyncPipe::DownloadFirmare() - Bad Status Code", status);
        }
    }

    // An install ends with an install header whose status gets the long wait; no separate final
    // status is read after it.
    if (install) {
        int code = QW_WriteSerialHeader(0, kQW_InstallHeader, handle);
        if (code != 0) return SystemError("QW_SyncPipe::DownloadFirmare() - InStall Header", code);
        uint32_t status = QW_ReadSerialStatus(handle, 1);
        if ((status & 0xFF) != 0) {
            return StatusError("QW_SyncPipe::DownloadFirmware() - Install Header Status", status);
        }
        return QW_DebugErrorMessage();
    }
    // A plain download waits the long wait for the SP's final status.
    uint32_t status = QW_ReadSerialStatus(handle, 1);
    if ((status & 0xFF) != 0) return StatusError("QW_SyncPipe::DownloadFirmware() - Final Status Error", status);
    // Example: a 1.5 MiB image is 192 blocks, which is more than 128, so PROM is sent whatever
    // downloadOption is.
    if (blocks > kPromBlockCount || downloadOption == 1) {
        QW_ReplyBuffer reply(9);
        QW_PROMCommand prom(reply);
        QW_DebugErrorMessage result = ExecuteCommand(prom);
        if (!result.IsOK()) return result;
    }
    return QW_DebugErrorMessage();
}

QW_DebugErrorMessage QW_ScsiPipe::DownloadFirmare(std::istream& image, int installOption, int downloadOption,
                                                  const QW_DiskMap* diskMap) {
    static const char kOrigin[] = "QW_ScsiPipe::DownloadFirmare()";
    const bool install = installOption == 1;
    // The id is a uint8_t and rises by one per chunk, so the 257th chunk gets id 0 again.
    uint8_t bufferId = 0;
    bool first = true;
    std::vector<uint8_t> chunk(kBlockSize);
    for (;;) {
        std::fill(chunk.begin(), chunk.end(), 0);
        size_t got = 0;
        std::string failure;
        if (!ReadChunk(image, chunk.data(), kBlockSize, got, failure)) return QW_ConnectError(kOrigin, failure);
        if (got == 0) break;
        // Data chunks go with mode 3 for an install and mode 4 otherwise.
        const int mode = install ? 3 : 4;
        // Only the image's first chunk carries the disk map; the buffer id
        // wraps after 256 chunks and must not bring it back.
        if (install && first && diskMap != nullptr) {
            std::memcpy(chunk.data() + kDiskMapOffset, diskMap->bits, sizeof diskMap->bits);
            chunk[kDiskMapFlagOffset] |= kDiskMapFlag;
        }
        first = false;
        // Only the got bytes that were read are sent, so a short last chunk goes out short, unlike
        // the serial form's padded block.
        QW_ReplyBuffer page(chunk.data(), static_cast<uint32_t>(got));
        QW_WriteBufferCommand write(page, mode, bufferId);
        QW_DebugErrorMessage result = ExecuteCommand(write);
        ++bufferId;
        if (!result.IsOK()) return result;
    }
    // first is still true only when the first read got nothing, so an empty image is reported as
    // not found.
    if (first) return QW_ConnectError(kOrigin, "File not Found.");
    // The closing empty WRITE BUFFER takes the id after the last chunk. Its mode is 3 for an
    // install, 1 for download option 1, and 5 otherwise.
    const int mode = install ? 3 : (downloadOption == 1 ? 1 : 5);
    QW_ReplyBuffer empty(nullptr, 0);
    QW_WriteBufferCommand last(empty, mode, bufferId);
    return ExecuteCommand(last);
}
