// QW_Page: the byte buffer of one block exchanged with a storage processor
// (a mode page, INQUIRY data, a transfer payload), with every field access
// going through one bound-checked path. Fields are big-endian values at fixed
// offsets from the start of the buffer.
//
// QW_ModePage adds the layout of a SCSI mode page: an 8-byte mode parameter
// header, then the page code byte (offset 8) and the page length byte
// (offset 9), then the page body. QW_GenericModePage wraps a caller's buffer
// holding a mode page of any code.
//
// Accessors never throw and never touch memory outside the buffer: a null
// buffer or a field beyond the end writes a trace naming the caller's tag,
// getters then give 0 (an empty string for texts) and setters write nothing.
#pragma once

#include <cstdint>
#include <string>

class QW_Page {
public:
    // An owned, zeroed buffer of size bytes. When no memory can be had the
    // page has no buffer and every accessor reports "Null buffer".
    explicit QW_Page(uint32_t size);
    // Wraps a caller's buffer (not owned). With zeroFlag 1 the size bytes are
    // zeroed; otherwise they are left as they are.
    QW_Page(uint8_t* buffer, uint32_t size, int zeroFlag);
    // Always owns a copy of the source's bytes.
    QW_Page(const QW_Page& other);
    QW_Page& operator=(const QW_Page&) = delete;
    virtual ~QW_Page() = 0;

    virtual uint8_t GetPageCode() const { return 0; }
    virtual void Dump() const = 0;

    uint8_t* GetData() const { return data_; }
    // Transfers and zeroings are sized by this value, never by a length field
    // read from the buffer.
    uint32_t GetBufferLength() const { return length_; }
    int OwnsBuffer() const { return owns_; }
    // Identity: a page equals only itself.
    bool operator==(const QW_Page& other) const { return &other == this; }

    // Getters. The tag names the caller and appears only in warnings.
    uint8_t BuildPage8Bit(const char* tag, uint32_t offset, uint8_t mask, uint8_t shift) const;
    uint16_t BuildPage16Bit(const char* tag, uint32_t offset) const;
    uint32_t BuildPage24Bit(const char* tag, uint32_t offset) const;
    uint32_t BuildPage32Bit(const char* tag, uint32_t offset) const;
    // Exactly n bytes as they are, NUL bytes included.
    std::string BuildPageString(const char* tag, uint32_t offset, uint32_t n) const;
    int IsPageBitSet(const char* tag, uint32_t offset, uint8_t mask) const;
    // Width chosen by the low 8 bits of size (1 to 4 bytes).
    uint32_t BuildPageAnyBit(const char* tag, uint32_t size, uint32_t offset, uint8_t mask,
                             uint8_t shift) const;

    // Setters. Each writes only the bits of its own field: a value wider than
    // the field is cut to the field's width.
    void SetPage8Bit(const char* tag, uint32_t offset, uint32_t value, uint8_t mask, uint8_t shift);
    void SetPage16Bit(const char* tag, uint32_t offset, uint32_t value);
    void SetPage24Bit(const char* tag, uint32_t offset, uint32_t value);
    void SetPage32Bit(const char* tag, uint32_t offset, uint32_t value);
    // Sets (flag non-zero) or clears bit number bit (0 to 7) of the byte.
    void SetPageBit(const char* tag, uint32_t offset, uint8_t bit, int flag);
    void SetPageAnyBit(const char* tag, uint32_t size, uint32_t offset, uint32_t value,
                       uint8_t mask, uint8_t shift);

protected:
    // The start of a field of width bytes, or nullptr after the warning.
    uint8_t* _field(const char* tag, uint32_t offset, uint32_t width) const;
    // The byte a bit accessor touches, or nullptr after the warning.
    uint8_t* _bitField(const char* tag, uint32_t offset) const;

private:
    uint8_t* data_ = nullptr;
    uint32_t length_ = 0;
    int owns_ = 0;
};

class QW_ModePage : public QW_Page {
public:
    static constexpr uint32_t kHeaderLength = 8;     // mode parameter header
    static constexpr uint32_t kPageCodeOffset = 8;   // bits 0-5
    static constexpr uint32_t kPageLengthOffset = 9;
    static constexpr uint32_t kBodyOffset = 10;

    explicit QW_ModePage(uint32_t size) : QW_Page(size) {}
    QW_ModePage(uint8_t* buffer, uint32_t size, int zeroFlag) : QW_Page(buffer, size, zeroFlag) {}
    QW_ModePage(const QW_ModePage& other) = default;
    ~QW_ModePage() override = default;

    virtual int GetPageLength() const = 0;
    // The allocation length of a mode sense of the page, as the page gives it.
    virtual int GetAllocationLength() const = 0;

    // The allocation length bounded by the buffer: what a transfer into or out
    // of this buffer may move (0 for a negative allocation length).
    uint32_t GetTransferLength() const;

    // The page code as found in the buffer (byte 8, bits 0-5).
    uint8_t GetPageCodeFromBuffer() const;
    // Zeroes the mode parameter header (bytes 0-7) before a mode select.
    void ZeroPageHeader();

protected:
    // Report pieces shared by the pages' Dump: an empty line, the title, the
    // page-code label with the code in hexadecimal, and "\tLength: " with the
    // allocation length in hexadecimal.
    void _dumpHead(const char* title, const char* codeLabel = "\tPagecode: ") const;
    // One field line: a tab, the label, ": ", the value in decimal.
    void _dumpField(const char* label, int64_t value) const;
    // The closing empty line; leaves standard output in decimal.
    void _dumpTail() const;
};

// A mode page of any code over a caller's buffer. The page code and the two
// lengths are held in the object, never read from the buffer.
class QW_GenericModePage : public QW_ModePage {
public:
    QW_GenericModePage(uint8_t* buffer, uint32_t bufferLength, int allocationLength,
                       int pageLength, uint8_t pageCode, int zeroFlag)
        : QW_ModePage(buffer, bufferLength, zeroFlag),
          allocationLength_(allocationLength),
          pageLength_(pageLength),
          pageCode_(pageCode) {}

    uint8_t GetPageCode() const override { return pageCode_; }
    void Dump() const override;
    int GetPageLength() const override { return pageLength_; }
    int GetAllocationLength() const override { return allocationLength_; }

private:
    int allocationLength_;
    int pageLength_;
    uint8_t pageCode_;
};
