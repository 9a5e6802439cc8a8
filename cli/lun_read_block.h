// LunReadBlockFunctions: reads blocks of a LUN of an array attached to this
// machine, without the agent. The device address names the SCSI host adapter
// (the last character of its first field is the adapter number), the bus and
// the target; the LUN's pass-through device is found by that address, its
// INQUIRY data is printed and must name an array of ours, and a READ(10) is
// sent through it. The blocks go into the data file, which is opened as the
// one file its path names.
//
// Diagnostics go to standard output (tests may redirect them); the result is
// an error value.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "foundation/qw_error.h"

namespace platform {
class ScsiDevice;
}

class LunReadBlockFunctions {
public:
    // Addresses longer than this, and data file paths longer than
    // kMaxPathLength, are refused.
    static constexpr size_t kMaxAddressLength = 99;
    static constexpr size_t kMaxPathLength = 259;
    // The highest LUN number the reader opens.
    static constexpr int kMaxLun = 31;
    // A unit attention after a reset is answered by sending the command
    // again, at most this many times.
    static constexpr int kMaxUnitAttentionRepeats = 4;

    LunReadBlockFunctions(const std::string& hostName, const std::string& deviceAddress, int lun,
                          uint32_t startAddress, int blockCount, const std::string& dataFilePath);
    ~LunReadBlockFunctions();
    LunReadBlockFunctions(const LunReadBlockFunctions&) = delete;
    LunReadBlockFunctions& operator=(const LunReadBlockFunctions&) = delete;

    // Opens the LUN, reads the blocks and writes them to the data file.
    QW_DebugErrorMessage ReadLunblock();

    // Where the diagnostics go (standard output unless set; not owned).
    static void SetDiagnosticStream(std::ostream* out);

private:
    struct Context;

    bool OpenDevice(int lun);
    bool ReadBlocks(uint32_t startAddress, int blockCount, const std::string& dataFilePath);
    bool _openLun(int lun);
    bool _passThrough(const uint8_t* cdb, size_t cdbLength, uint8_t* data, long length);
    void _closeContext();

    std::string hostName_;
    std::string deviceAddress_;
    int lun_;
    uint32_t startAddress_;
    int blockCount_;
    std::string dataFilePath_;
    std::unique_ptr<Context> context_;
};
