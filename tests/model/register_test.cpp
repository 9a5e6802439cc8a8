/*
 * Checks, for each id in the table, that after model registration the registry maps the id to the
 * listed class name, creates an object whose isA() returns that id, and that copy() of that object
 * keeps the same id. A missing name or a failed creation stops the whole test with a fatal
 * assertion, so the later checks never run against an unregistered id.
 */
#include <gtest/gtest.h>

#include <utility>

#include "model/qw_register.h"
#include "platform/persist.h"

namespace {

TEST(ModelRegisterTest, EveryPartClassIsCreatedByItsIdAndName) {
    QW_RegisterModelClasses();
    const std::pair<uint16_t, const char*> classes[] = {
        {0x01, "QW_FanDevice"},     {0x02, "QW_PowerDevice"},     {0x03, "QW_BatteryDevice"},
        {0x04, "QW_DiskDevice"},    {0x05, "QW_Media"},           {0x06, "QW_DiskPerformance"},
        {0x07, "QW_DiskState"},     {0x08, "QW_Partition"},       {0x09, "QW_DiskPartition"},
        {0x0b, "QW_SPPerformance"}, {0x0c, "QW_SPState"},         {0x0e, "QW_LCCDevice"},
        {0x12, "QW_CabinetState"},  {0x16, "QW_WriteCache"},      {0x17, "QW_ReadCache"},
        {0x18, "QW_R3Partition"},   {0x19, "QW_MemoryPartition"}, {0x1a, "QW_MemoryBank"},
        {0x1d, "QW_LUNState"},      {0x1e, "QW_LUNPerformance"},  {0x1f, "QW_LUNCache"},
        {0x21, "QW_BankState"},     {0x22, "QW_ComponentList"},   {0x24, "QW_LUNMedia"},
        {0x2b, "QW_PCMCIA"},        {0x2c, "QW_PCMCIAState"},     {0x2f, "QW_SkelmLoopState"},
        {0x45, "QW_VTrelkFeatures"},
    };
    for (const auto& [id, name] : classes) {
        // Checked first and fatally so that EXPECT_STREQ never compares a null name; the id prints
        // in hex to match the table.
        ASSERT_NE(platform::ClassRegistry::NameOf(id), nullptr) << std::hex << id;
        EXPECT_STREQ(platform::ClassRegistry::NameOf(id), name);
        std::unique_ptr<platform::Persistent> object(platform::ClassRegistry::Create(id));
        ASSERT_NE(object, nullptr) << name;
        EXPECT_EQ(object->isA(), id) << name;
        // Both object and copy are owned by unique_ptr and freed at the end of each iteration; the
        // check shows copy() keeps the dynamic class.
        std::unique_ptr<platform::Persistent> copy(object->copy());
        EXPECT_EQ(copy->isA(), id) << name;
    }
}

}  // namespace
