// LunReadBlockFunctions: reads blocks of a LUN of an array attached to this
// machine, without the agent. The device address names the SCSI host adapter
// (the last character of its first field is the adapter number), the bus and
// the target. The adapter's units are printed as an inquiry table (their
// INQUIRY data as the system keeps it, and whether a driver took them); the
// unit at the address must be one of our arrays; its pass-through device is
// opened and a READ(10) is sent through it. The blocks go into the data
// file, which is opened as the one file its path names. On Linux the adapter
// is the SCSI host of that number; it prints "\.\ScsiN:" as its name.
//
// Diagnostics go to standard output (tests may redirect them); the result is
// an error value.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "foundation/qw_error.h"

namespace platform {
class ScsiDevice;
struct ScsiUnitInquiry;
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
    // Opens a LUN (0 to 31): its handle when it is open already; else the
    // adapter's inquiry table is printed, the unit must be one of ours, and
    // its pass-through device is opened and kept.
    bool _openLun(int lun);
    // Makes a LUN's handle current for the next command: a LUN 0 to 31 as
    // _openLun; any other value the first open handle, or else the first of
    // the LUNs 0 to 31 that opens.
    bool _selectLun(int lun);
    void _printInquiryTable(const std::vector<platform::ScsiUnitInquiry>& units);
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
