/*
 * Tests QW_Page37 by building raw page 0x37 images with Page37Image, loading them into a page, and
 * checking what InitializeLookupTable, the table getters and the indexed buffer getters return.
 * The table getters are checked only after InitializeLookupTable has walked the feature
 * descriptors. Indexed getters such as GetFeatureID read the buffer directly and check each index
 * against the counts stored there. Error cases check the returned QW_DebugErrorMessage, its debug
 * values and the trace lines. The last tests cover building a page from QW_Page37Feature objects
 * and the text report.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "connect/qw_page37.h"
#include "support/byte_writer.h"
#include "support/page_image.h"
#include "support/trace_capture.h"

namespace {

using testsupport::ByteWriter;
using testsupport::DumpOf;
using testsupport::ExpectFields;
using testsupport::FdCapture;
using testsupport::Hex;
using testsupport::LoadPage;
using testsupport::PageBytes;
using testsupport::TraceCapture;

// One parameter descriptor as written to the image: ID, sub ID and four value bytes, 8 bytes in
// all before any padding.
struct Param {
    uint16_t id, sub;
    uint8_t v0, v1, v2, v3;
};
// One feature descriptor; its params are written after an 8-byte header, and a size above 8 pads
// every parameter.
struct Feature {
    uint16_t id, sub;
    uint8_t dft;
    std::vector<Param> params;
    uint8_t size = 8;  // bytes per parameter descriptor
};

// A sensed page 0x37 written field by field: SP B, FLT set, PROM 1.2.3, a
// serial number, then the features as given.
std::vector<uint8_t> Page37Image(const std::vector<Feature>& features) {
    // The body is built first so that its size is known when the header's page-length field is
    // written.
    ByteWriter body(true);
    for (const Feature& f : features) {
        // The feature header is 8 bytes: ID, sub ID, DFT byte, parameter count and descriptor
        // size; the count is taken from params, so it matches what follows.
        body.U16(f.id).U16(f.sub).U8(f.dft).U16(static_cast<uint16_t>(f.params.size())).U8(f.size);
        for (const Param& p : f.params) {
            body.U16(p.id).U16(p.sub).U8(p.v0).U8(p.v1).U8(p.v2).U8(p.v3);
            // Pads each parameter from its 8 written bytes up to f.size with 0xEE, so a size of 12
            // adds 4 filler bytes.
            for (int k = 8; k < f.size; ++k) body.U8(0xEE);
        }
    }
    ByteWriter w(true);
    // Eight leading bytes, the page code at offset 8 and the page length at 9-10. The length
    // counts the 21 header bytes after it (offsets 11-31) plus the body, so one feature with one
    // parameter gives 21 + 16 = 37.
    w.Raw({0, 0, 0, 0, 0, 0, 0, 0}).U8(0x37).U16(static_cast<uint16_t>(21 + body.Size()));
    // Offsets 11-17 hold revision 1, SP ID 1, DFT 0, a flag byte 0x01 read back as FLT, then PROM
    // major, minor and pass 1, 2, 3.
    w.U8(1).U8(1).U8(0).U8(0x01).U8(1).U8(2).U8(3);
    // The serial number fills offsets 18-29, 12 characters with no terminator.
    for (char c : std::string("F20991200123")) w.U8(static_cast<uint8_t>(c));
    // The feature count sits at offsets 30-31, so the first feature header starts at offset 32,
    // the position the other tests count from.
    w.U16(static_cast<uint16_t>(features.size())).Raw(body.Bytes());
    return w.Bytes();
}

// Every parameter the lookup table knows, and some it does not.
std::vector<Feature> FullFeatures() {
    // Feature 0 carries the system parameters, feature 1 the write cache, feature 2 the read cache
    // keyed by parameter sub ID, feature 3 the LUN bind states keyed by sub ID, and feature 4 the
    // LIC flag. Parameter 99 and feature 77 must be passed over without error.
    return {
        {0,
         0,
         0,
         {{1, 0, 0x07, 0xCE, 12, 14},  // 1998-12-14
          {3, 0, 7, 42, 41, 0},
          {6, 0, 4, 0, 0, 0},
          {7, 0, 1, 0, 0, 0},
          {9, 0, 2, 0, 0, 0},
          {10, 0, 3, 0, 0, 0},
          {13, 0, 0x80, 0, 0, 0},
          {15, 0, 5, 0, 0, 0},
          {16, 0, 6, 0, 0, 0},
          {99, 0, 0xFF, 0xFF, 0xFF, 0xFF}}},
        {1,
         0,
         1,
         {{1, 0, 2, 0, 0, 0},
          {2, 0, 40, 80, 0, 0},
          {3, 0, 6, 2, 30, 0},
          {5, 0, 1, 0, 0, 0},
          {6, 0, 0x00, 0x64, 0, 0},
          {6, 1, 0x01, 0x20, 0, 0},
          {6, 2, 0x02, 0x00, 0, 0},
          {7, 0, 0x00, 0x10, 0, 0},
          {7, 1, 0x00, 0x11, 0, 0},
          {7, 7, 0x07, 0x07, 0, 0}}},
        {2, 0, 0, {{2, 0, 1, 0, 0, 0}, {2, 1, 2, 0, 0, 0}, {2, 9, 9, 0, 0, 0}}},
        {3, 0, 0, {{1, 5, 0x21, 0, 0, 0}, {1, 127, 0x22, 0, 0, 0}, {1, 200, 0x23, 0, 0, 0}}},
        {4, 0, 0, {{1, 0, 1, 0, 0, 0}}},
        {77, 0, 0, {{1, 0, 0xAA, 0, 0, 0}}},
    };
}

// Checks every table getter against FullFeatures. The entries marked searched use an SP or LUN
// number past the others, such as SP 2, SP 7, SP 9 and LUN 200, and must still return their
// values.
TEST(QwPage37, LookupTableFromASensedPage) {
    QW_Page37 page;
    // The default page reserves 65535 bytes, the most a 16-bit page length allows, before anything
    // is loaded.
    ASSERT_EQ(page.GetBufferLength(), 65535u);
    LoadPage(page, Page37Image(FullFeatures()));
    // The walk covers all six features; the unknown parameter 99 and feature 77 must not make it
    // fail.
    ASSERT_TRUE(page.InitializeLookupTable().IsOK());
    ExpectFields({
        {"year", page.GetCurrentSystemDate_Year(), 1998},
        {"month", page.GetCurrentSystemDate_Month(), 12},
        {"day", page.GetCurrentSystemDate_Day(), 14},
        {"hour", page.GetCurrentSystemTime_Hour(), 7},
        {"minute", page.GetCurrentSystemTime_Minute(), 42},
        {"second", page.GetCurrentSystemTime_Second(), 41},
        {"cache page size", page.GetCachePageSize(), 4},
        {"STL", page.IsSTL(), 1},
        {"auto format", page.GetAutoFormatState(), 2},
        {"RAID optimization", page.GetRAIDOptimizationType(), 3},
        {"download to disks", page.IsDownloadToSpecificDisksSupported(), 1},
        {"disk write cache 1", page.GetDiskWriteCacheState_Type1(), 5},
        {"disk write cache 0", page.GetDiskWriteCacheState_Type0(), 6},
        {"write cache type (any SP)", page.GetWriteCacheType(7), 2},
        {"low watermark", page.GetLowWatermark(0), 40},
        {"high watermark", page.GetHighWatermark(1), 80},
        {"BBU day", page.GetBBUTestDay(0), 6},
        {"BBU hour", page.GetBBUTestTime_Hour(0), 2},
        {"BBU minute", page.GetBBUTestTime_Minute(0), 30},
        {"write cache state", page.GetWriteCacheState(0), 1},
        {"pages owned SP 0", page.GetCachePagesOwned(0), 100},
        {"pages owned SP 1", page.GetCachePagesOwned(1), 288},
        {"pages owned SP 2 (searched)", page.GetCachePagesOwned(2), 512},
        {"unassigned 0", page.GetCachePagesUnassigned(0), 16},
        {"unassigned 1", page.GetCachePagesUnassigned(1), 17},
        {"unassigned 7 (searched)", page.GetCachePagesUnassigned(7), 0x0707},
        {"read cache SP 0", page.GetReadCacheState(0), 1},
        {"read cache SP 1", page.GetReadCacheState(1), 2},
        {"read cache SP 9 (searched)", page.GetReadCacheState(9), 9},
        {"LUN 5", page.GetLUNState_BindState(5), 0x21},
        {"LUN 127", page.GetLUNState_BindState(127), 0x22},
        {"LUN 200 (searched)", page.GetLUNState_BindState(200), 0x23},
        {"LIC", page.IsLICInterfaceIncompatible(), 1},
        {"header: revision", page.GetRevisionNumber(), 1},
        {"header: SP", page.GetSPID(), 1},
        {"header: DFT", page.IsDFT(), 0},
        {"header: FLT", page.IsFLT(), 1},
        {"header: PROM",
         page.GetPROMMajorRevision() * 100u + page.GetPROMMinorRevision() * 10u +
             page.GetPROMPassRevision(),
         123},
        {"header: features", page.GetNumberFeatureDescriptors(), 6},
    });
    EXPECT_EQ(page.GetSystemSerialNumber(), "F20991200123");
}

TEST(QwPage37, MissingParametersAndDownloadBit) {
    QW_Page37 page;
    LoadPage(page, Page37Image({{0, 0, 0, {{13, 0, 0x7F, 0, 0, 0}}}}));
    ASSERT_TRUE(page.InitializeLookupTable().IsOK());
    // 0x7F leaves the top bit of value0 clear, so download support reads 0, while 0x80 in
    // FullFeatures reads 1.
    EXPECT_EQ(page.IsDownloadToSpecificDisksSupported(), 0);
    // Captures only the lines traced from here on, so loading and table building are not counted.
    TraceCapture trace;
    EXPECT_EQ(page.GetLUNState_BindState(5), 0);  // stored: no message
    // Unlike LUN 5, a missing LUN 200 traces a message, as do the three SP 3 lookups below; each
    // of these returns 0.
    EXPECT_EQ(page.GetLUNState_BindState(200), 0);
    EXPECT_EQ(page.GetCachePagesOwned(3), 0);
    EXPECT_EQ(page.GetCachePagesUnassigned(3), 0);
    EXPECT_EQ(page.GetReadCacheState(3), 0);
    EXPECT_EQ(trace.Lines(),
              (std::vector<std::string>{
                  "QW_Page37::GetLUNState_BindState() -- parameter does not exist!",
                  "QW_Page37::GetCachePagesOwned() -- parameter does not exist!",
                  "QW_Page37::GetCachePagesUnassigned() -- parameter does not exist!",
                  "QW_Page37::GetReadCacheState() -- parameter does not exist!",
              }));
}

// Two write-cache features set the same watermark parameter. The second descriptor's values
// replace the first's, even though its feature sub ID 3 and parameter sub ID 9 differ.
TEST(QwPage37, LaterDescriptorOfTheSameKeyWins) {
    QW_Page37 page;
    LoadPage(page,
             Page37Image({{1, 0, 0, {{2, 0, 10, 20, 0, 0}}}, {1, 3, 0, {{2, 9, 11, 21, 0, 0}}}}));
    ASSERT_TRUE(page.InitializeLookupTable().IsOK());
    // 11 and 21 come from the second feature, so the walk did not keep the first match.
    EXPECT_EQ(page.GetLowWatermark(0), 11);
    EXPECT_EQ(page.GetHighWatermark(0), 21);
}

TEST(QwPage37, WideParameterDescriptorsAreSkippedWhole) {
    // Feature 0 declares 12-byte parameters, so Page37Image pads each one with 4 bytes. Feature 1
    // therefore starts at 64, not at 32 + 8 + 2 * 8 = 56. It is found only if the walk steps by
    // the declared size.
    std::vector<Feature> features = {{0, 0, 0, {{6, 0, 4, 0, 0, 0}, {7, 0, 1, 0, 0, 0}}, 12},
                                     {3, 0, 0, {{1, 9, 0x33, 0, 0, 0}}}};
    QW_Page37 page;
    LoadPage(page, Page37Image(features));
    ASSERT_TRUE(page.InitializeLookupTable().IsOK());
    EXPECT_EQ(page.GetCachePageSize(), 4);
    EXPECT_EQ(page.IsSTL(), 1);
    EXPECT_EQ(page.GetLUNState_BindState(9), 0x33);
    // Returns the declared 12, not the 8 bytes of data in each parameter.
    EXPECT_EQ(page.GetParameterDescriptorSize(0), 12);
    EXPECT_EQ(page.GetParameterID(0, 1), 7);  // at 32 + 8 + 12
    EXPECT_EQ(page.GetFeatureID(1), 3);       // at 32 + 8 + 2 * 12
    EXPECT_EQ(page.GetParameterSubID(1, 0), 9);
    EXPECT_EQ(page.GetValue0(1, 0), 0x33);
}

// The indexed getters read straight from the buffer, so no lookup table is built in this test.
TEST(QwPage37, IndexedGetters) {
    QW_Page37 page;
    LoadPage(page,
             Page37Image({{0, 0, 0, {{1, 0, 1, 2, 3, 4}}},
                          {0x0102, 0x0304, 1, {{5, 6, 7, 8, 9, 10}, {11, 12, 13, 14, 15, 16}}}}));
    EXPECT_EQ(page.GetFeatureID(1), 0x0102);
    EXPECT_EQ(page.GetFeatureSubID(1), 0x0304);
    // A DFT byte of 1 reads as set and feature 0's byte of 0 reads as clear.
    EXPECT_EQ(page.IsFeatureDFT(1), 1);
    EXPECT_EQ(page.IsFeatureDFT(0), 0);
    EXPECT_EQ(page.GetNumberParameterDescriptors(1), 2);
    EXPECT_EQ(page.GetParameterID(1, 1), 11);
    EXPECT_EQ(page.GetParameterSubID(1, 1), 12);
    EXPECT_EQ(page.GetValue0(1, 1), 13);
    EXPECT_EQ(page.GetValue1(1, 1), 14);
    EXPECT_EQ(page.GetValue2(1, 1), 15);
    EXPECT_EQ(page.GetValue3(1, 1), 16);

    // Each out-of-range index returns 0 and traces the method together with the offending indices.
    TraceCapture trace;
    EXPECT_EQ(page.GetFeatureID(2), 0);
    EXPECT_EQ(page.GetValue0(0, 1), 0);
    // GetParameterID checks its feature index through GetNumberParameterDescriptors, so this one
    // call traces two lines, the inner one first.
    EXPECT_EQ(page.GetParameterID(2, 0), 0);
    EXPECT_EQ(trace.Lines(),
              (std::vector<std::string>{
                  "QW_Page37::GetFeatureID() -- index var out of range  2",
                  "QW_Page37::GetValue0() -- index var out of range  0 1",
                  "QW_Page37::GetNumberParameterDescriptors() -- index var out of range  2",
                  "QW_Page37::GetParameterID() -- index var out of range  2 0",
              }));
}

// InitializeLookupTable reports a page with no features, or a feature with no parameters, through
// the returned message instead of throwing.
TEST(QwPage37, CountErrors) {
    {
        QW_Page37 page;
        LoadPage(page, Page37Image({}));
        QW_DebugErrorMessage e = page.InitializeLookupTable();
        EXPECT_FALSE(e.IsOK());
        EXPECT_STREQ(e.GetDescription(), "Invalid number of Pg 37 features");
        EXPECT_STREQ(e.GetErrorOrigination(), "QW_Page37::InitializeLookupTable()");
        EXPECT_STREQ(e.GetApplicationAndRevision(),
                     "@(#)dovaravovi Revision 3.02.00.00.00 for NT4.0 on 11/18/1998 14:55:07");
        // Debug value 1 carries the feature count that was read, 0 here.
        EXPECT_EQ(e.GetDebugValue1(), 0u);
    }
    {
        // A feature without parameters after a good one: the good one is stored.
        QW_Page37 page;
        LoadPage(page, Page37Image({{0, 0, 0, {{6, 0, 4, 0, 0, 0}}},
                                    {9, 0, 0, {}},
                                    {0, 0, 0, {{7, 0, 1, 0, 0, 0}}}}));
        QW_DebugErrorMessage e = page.InitializeLookupTable();
        EXPECT_STREQ(e.GetDescription(), "Invalid number of Pg 37 parameters");
        // Debug values 1 and 2 give the failing feature's ID 9 and its parameter count 0.
        EXPECT_EQ(e.GetDebugValue1(), 9u);
        EXPECT_EQ(e.GetDebugValue2(), 0u);
        EXPECT_EQ(page.GetCachePageSize(), 4);
        // The walk stopped at feature 9, so the STL parameter in the third feature never reached
        // the table.
        EXPECT_EQ(page.IsSTL(), 0);
    }
}

// Each image claims more than the buffer can hold. InitializeLookupTable must stop with an error,
// later lookups must stop as well, and all of it must finish in under two seconds with at most
// three trace lines.
TEST(QwPage37, DescriptorsBeyondTheBufferEndTheWalk) {
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        const char* description;
        uint32_t debug[4];
    };
    std::vector<uint8_t> headerOnly = Page37Image({});
    // 65535 features, each claiming 65535 parameters of 0 bytes.
    std::vector<uint8_t> endless = headerOnly;
    // Offsets 30-31 hold the feature count; 0xFFFF claims 65535 features although only one is
    // written.
    endless[30] = 0xFF, endless[31] = 0xFF;
    ByteWriter f(true);
    // A descriptor size of 0 would step 0 bytes per parameter over 65535 parameters. The expected
    // result is an immediate "Value out of range" at offset 32.
    f.U16(1).U16(0).U8(0).U16(0xFFFF).U8(0);
    endless.insert(endless.end(), f.Bytes().begin(), f.Bytes().end());
    // One feature whose parameters run past the buffer.
    std::vector<uint8_t> overrun = headerOnly;
    // A count of 1, for one feature whose 0x2000 parameters of 8 bytes need 65536 bytes from
    // offset 40, past the 65535-byte buffer.
    overrun[31] = 1;
    ByteWriter g(true);
    g.U16(2).U16(0).U8(0).U16(0x2000).U8(8);
    overrun.insert(overrun.end(), g.Bytes().begin(), g.Bytes().end());
    // More features than the buffer holds: three features fill it up to
    // 65528, where the fourth header would not fit.
    std::vector<uint8_t> tooMany =
        Page37Image({{0, 0, 0, std::vector<Param>(255, Param{1, 0, 0, 0, 0, 0}), 255},
                     {0, 0, 0, {{1, 0, 0, 0, 0, 0}}, 255},
                     {0, 0, 0, {{1, 0, 0, 0, 0, 0}}, 192}});
    // The feature sizes are 8 + 255 * 255 = 65033, 8 + 255 = 263 and 8 + 192 = 200. That gives 32
    // + 65496 = 65528 bytes, and the page length 21 + 65496 still fits in 16 bits.
    ASSERT_EQ(tooMany.size(), 65528u);
    // Raising the feature count to 255 puts the fourth header at offsets 65528-65535, past the
    // end. The expected debug values are 255 claimed, 3 walked and offset 65528.
    tooMany[30] = 0, tooMany[31] = 0xFF;
    Case cases[] = {
        {"size 0", endless, "Value out of range", {1, 0, 32, 0}},
        {"parameters past the end",
         overrun,
         "Invalid number of Pg 37 parameters",
         {2, 0x2000, 8, 32}},
        {"feature past the end", tooMany, "Invalid number of Pg 37 features", {255, 3, 65528, 0}},
    };
    for (const Case& c : cases) {
        QW_Page37 page;
        LoadPage(page, c.image);
        // The clock starts before the walk, so a loop that runs over the claimed counts fails the
        // time limit at the end.
        auto start = std::chrono::steady_clock::now();
        TraceCapture trace;
        QW_DebugErrorMessage e = page.InitializeLookupTable();
        EXPECT_STREQ(e.GetDescription(), c.description) << c.what;
        EXPECT_EQ(e.GetDebugValue1(), c.debug[0]) << c.what;
        EXPECT_EQ(e.GetDebugValue2(), c.debug[1]) << c.what;
        EXPECT_EQ(e.GetDebugValue3(), c.debug[2]) << c.what;
        EXPECT_EQ(e.GetDebugValue4(), c.debug[3]) << c.what;
        EXPECT_EQ(page.GetLUNState_BindState(300), 0) << c.what;  // the search stops as well
        EXPECT_EQ(page.GetFeatureID(60000), 0) << c.what;         // and the indexed walk
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.what;
        // At most three lines means no trace is written per claimed feature or parameter.
        EXPECT_LE(trace.Count(), 3u) << c.what;
    }
}

TEST(QwPage37, BuildsAPageReadyToSend) {
    // One feature with one parameter needs 32 header bytes + 8 feature bytes + 8 parameter bytes =
    // 48. The hex shows page length 0x25 = 48 - 11, revision 1 and a feature count of 1 at offsets
    // 30-31, then the descriptors.
    QW_Page37 page({QW_Page37Feature(0, 0, 0, {QW_Page37Parameter(5, 0, 0x9C, 0, 0, 0)})}, 1);
    EXPECT_EQ(page.GetBufferLength(), 48u);
    EXPECT_EQ(page.GetAllocationLength(), 48);
    EXPECT_EQ(Hex(PageBytes(page)),
              "00 00 00 00 00 00 00 00 37 00 25 01 00 00 00 00 "
              "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 "
              "00 00 00 00 00 00 01 08 00 05 00 00 9c 00 00 00");

    QW_Page37 two({QW_Page37Feature(1, 2, 7, {QW_Page37Parameter(2, 0, 40, 80, 0, 0)}),
                   QW_Page37Feature(3, 0, 0,
                                    {QW_Page37Parameter(1, 4, 1, 0, 0, 0),
                                     QW_Page37Parameter(1, 200, 2, 0, 0, 0)})},
                  3);
    // Features of 8 + 8 and 8 + 2 * 8 bytes follow the 32-byte header, and the page length again
    // excludes the first 11 bytes.
    EXPECT_EQ(two.GetBufferLength(), 32u + 16 + 24);
    EXPECT_EQ(two.GetPageLength(), 72 - 11);
    EXPECT_EQ(two.GetRevisionNumber(), 3);
    EXPECT_EQ(two.IsFeatureDFT(0), 1);  // a non-zero DFT byte sets bit 0
    EXPECT_EQ(two.GetFeatureSubID(0), 2);
    // A built page parses back, and its parameters reach the same table getters as a sensed
    // page's.
    ASSERT_TRUE(two.InitializeLookupTable().IsOK());
    EXPECT_EQ(two.GetHighWatermark(0), 80);
    EXPECT_EQ(two.GetLUNState_BindState(4), 1);
    EXPECT_EQ(two.GetLUNState_BindState(200), 2);
}

TEST(QwPage37, AFeatureListTooLargeForOnePageIsNotSentInPart) {
    std::vector<QW_Page37Parameter> many(8200, QW_Page37Parameter(1, 0, 1, 0, 0, 0));
    TraceCapture trace;
    // 8200 parameters of 8 bytes, plus the 8-byte feature header and the 32-byte header, need
    // 65640 bytes. The constructor traces that and keeps only the header with zero features
    // instead of writing part of the list.
    QW_Page37 page({QW_Page37Feature(0, 0, 0, many)}, 1);
    EXPECT_EQ(page.GetBufferLength(), 32u);
    EXPECT_EQ(page.GetNumberFeatureDescriptors(), 0);
    EXPECT_EQ(page.GetAllocationLength(), 32);
    EXPECT_EQ(trace.Lines(),
              std::vector<std::string>{
                  "QW_Page37::QW_Page37() -- 1 features need 65640 bytes, more than a page holds"});
}

TEST(QwPage37, FeatureValues) {
    QW_Page37Feature f(9, 8, 1, {QW_Page37Parameter(1, 2, 3, 4, 5, 6)});
    QW_Page37Feature copy = f;
    EXPECT_EQ(copy.GetFeatureID(), 9);
    EXPECT_EQ(copy.GetFeatureSubID(), 8);
    EXPECT_EQ(copy.GetDFT(), 1);
    EXPECT_EQ(copy.GetNumberParameters(), 1);
    // The copy carries the parameter list, so GetParameterAt on it returns the same ID, sub ID and
    // values 3 + 4 + 5 + 6 = 18.
    QW_Page37Parameter p = copy.GetParameterAt(0);
    EXPECT_EQ(p.GetParameterID(), 1);
    EXPECT_EQ(p.GetParameterSubID(), 2);
    EXPECT_EQ(p.GetValue0() + p.GetValue1() + p.GetValue2() + p.GetValue3(), 18);
    // Index 1 on a one-parameter feature throws a QW_DebugErrorMessage whose first two debug
    // values are both 1.
    try {
        f.GetParameterAt(1);
        ADD_FAILURE() << "no throw";
    } catch (const QW_DebugErrorMessage& e) {
        EXPECT_STREQ(e.GetDescription(), "Value out of range");
        EXPECT_STREQ(e.GetErrorOrigination(), "QW_Page37Feature::GetParameterAt");
        EXPECT_EQ(e.GetDebugValue1(), 1u);
        EXPECT_EQ(e.GetDebugValue2(), 1u);
    }
}

TEST(QwPage37, Dump) {
    QW_Page37 page;
    LoadPage(page, Page37Image({{0, 0, 0, {{6, 0, 4, 0, 0, 0}}},
                                {3, 1, 1, {{1, 5, 0x21, 1, 2, 3}, {1, 6, 0, 0, 0, 9}}}}));
    // DumpOf prints the header fields, then each feature and its parameters on tab-indented lines.
    // Length 0x48 = 72 equals the whole image of 32 + 16 + 24 bytes, and Value0 0x21 prints as 33
    // in decimal.
    EXPECT_EQ(
        DumpOf(page),
        "\nPage 37 -- Advanced System Configuration Mode Page\n"
        "\tPagecode: 0x37\n\tLength: 0x48\n"
        "\tRevisionNumber: 1\n\tDFT: 0\n\tFLT: 1\n"
        "\tPROMMajorRevision: 1\n\tPROMMinorRevision: 2\n\tPROMPassRevision: 3\n"
        "\tSystemSerialNumber: F20991200123\n\tNumberFeatureDescriptors: 2\n"
        "\tFeatureID(0): 0\n\tFeatureSubID(0): 0\n\tFeatureDFT(0): 0\n"
        "\tNumberParameterDescriptors(0): 1\n\tParameterDescriptorSize(0): 8\n"
        "\t\tParameterID(0): 6\n\t\tParameterSubID(0): 0\n\t\tValue0(0): 4\n\t\tValue1(0): 0\n"
        "\t\tValue2(0): 0\n\t\tValue3(0): 0\n"
        "\tFeatureID(1): 3\n\tFeatureSubID(1): 1\n\tFeatureDFT(1): 1\n"
        "\tNumberParameterDescriptors(1): 2\n\tParameterDescriptorSize(1): 8\n"
        "\t\tParameterID(0): 1\n\t\tParameterSubID(0): 5\n\t\tValue0(0): 33\n\t\tValue1(0): 1\n"
        "\t\tValue2(0): 2\n\t\tValue3(0): 3\n"
        "\t\tParameterID(1): 1\n\t\tParameterSubID(1): 6\n\t\tValue0(1): 0\n\t\tValue1(1): 0\n"
        "\t\tValue2(1): 0\n\t\tValue3(1): 9\n\n");
    EXPECT_EQ(page.GetLUNState_BindState(5), 0x21);  // the report refreshed the table
}

// An image with no features fails InitializeLookupTable, so the report stops after its title and
// the error text goes to file descriptor 2, where it is captured.
TEST(QwPage37, DumpOfABadPageShowsOnlyTheError) {
    QW_Page37 page;
    LoadPage(page, Page37Image({}));
    FdCapture err(2);
    EXPECT_EQ(DumpOf(page), "\nPage 37 -- Advanced System Configuration Mode Page\n");
    EXPECT_NE(err.Text().find("Invalid number of Pg 37 features"), std::string::npos);
}

}  // namespace
