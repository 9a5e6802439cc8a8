/*
 * Implements the shared parts of QW_PipeCommand: the zeroed byte buffer, the MODE SENSE(10)
 * builder that derived classes may reuse, and the byte dump.
 */
#include "connect/qw_pipe_command.h"

#include <cstdio>
#include <new>

#include "foundation/qw_globals.h"
#include "foundation/qw_memory.h"

QW_PipeCommand::QW_PipeCommand(QW_Page* page, int direction, uint32_t byteCount)
    : page_(page), direction_(direction) {
    try {
        bytes_.assign(byteCount, 0);
    } catch (const std::bad_alloc&) {
        // An allocation failure goes to HandleOutOfMemory instead of leaving the constructor as an
        // exception.
        HandleOutOfMemory();
    }
}

QW_PipeCommand::~QW_PipeCommand() = default;

void QW_PipeCommand::BuildModeSense(QW_ModePage& page) {
    static const char kTag[] = "QW_PipeCommand::BuildModeSense";
    bytes_.assign(10, 0);
    uint32_t length = page.GetBufferLength();
    bytes_[0] = 0x5A;
    bytes_[1] = 0x08;
    bytes_[2] = page.GetPageCode();
    // The allocation length field is 16 bits, so a 70000-byte buffer asks for 65535 rather than
    // its length cut to 16 bits.
    QW_PutBigEndian16(kTag, &bytes_[7], length > 0xFFFF ? 0xFFFF : length);
    page_ = &page;
    direction_ = kDataIn;
}

void QW_PipeCommand::_dumpBytes(const char* className, const char* prefix) const {
    std::printf("%s::Dump\n", className);
    for (size_t i = 0; i < bytes_.size(); ++i) {
        std::printf("%s[%zu] = 0x%x\n", prefix, i, static_cast<unsigned>(bytes_[i]));
    }
    std::fflush(stdout);
}
