// An expansion descriptor: extra fields of one class, keyed by class ID, in
// four ordered lists (8-bit values, 32-bit values, texts, objects), so that a
// newer peer can send fields that an older one skips.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/qw_class_ids.h"
#include "platform/persist.h"

class QW_Object;

class QW_ExpansionDescriptor : public platform::Persistent {
public:
    static constexpr uint16_t kClassId = QW_ExpansionDescriptor_ClassId;
    uint16_t isA() const override { return kClassId; }
    QW_ExpansionDescriptor* newSpecies() const override { return new QW_ExpansionDescriptor; }
    QW_ExpansionDescriptor* copy() const override { return new QW_ExpansionDescriptor(*this); }
    static platform::Persistent* CreateInstance() { return new QW_ExpansionDescriptor; }

    QW_ExpansionDescriptor() = default;
    explicit QW_ExpansionDescriptor(int classId) : classId_(classId) {}
    // A copy owns copies of the source's object items (each descriptor deletes its own).
    QW_ExpansionDescriptor(const QW_ExpansionDescriptor& other);
    QW_ExpansionDescriptor& operator=(const QW_ExpansionDescriptor& other);
    ~QW_ExpansionDescriptor() override;

    int GetClassID() const { return classId_; }

    int Add8BitItem(unsigned char value);
    int Add32BitItem(int value);
    int AddStringItem(const std::string& value);
    // The descriptor takes ownership; nullptr is accepted (and skipped when saved).
    int AddQW_ObjectItem(QW_Object* object);

    int Get8BitCount() const { return static_cast<int>(bytes_.size()); }
    int Get32BitCount() const { return static_cast<int>(words_.size()); }
    int GetStringCount() const { return static_cast<int>(strings_.size()); }
    int GetQW_ObjectCount() const { return static_cast<int>(objects_.size()); }

    // Throw QW_ERROR (reason 1, "Value out of range") for an index outside the list.
    unsigned char Get8BitItem(int index) const;
    int Get32BitItem(int index) const;
    std::string GetStringItem(int index) const;
    // Also throws (reason 4) for a null entry.
    QW_Object* GetQW_ObjectItem(int index) const;
    // Empties the object list without deleting the objects.
    void ForgetQW_ObjectItems() { objects_.clear(); }

    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

private:
    void DeleteObjects();

    int classId_ = 0;
    std::vector<unsigned char> bytes_;
    std::vector<int> words_;
    std::vector<std::string> strings_;
    std::vector<QW_Object*> objects_;  // owned
};
