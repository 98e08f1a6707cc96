/*
 * Stores a list of joystick settings in a byte-block item as a version byte followed by two bytes
 * per setting, decoding the bytes anew on each Read. The handle is wrapped with WriteCachedDatum,
 * and each change of the bytes is passed on through changed as a decoded list.
 */
#include "CoreData/VarkstellInfoDatum.h"

#include "CoreData/WriteCachedDatum.h"
#include "kit/Log.h"

namespace {

constexpr unsigned char Version = 1;

} // namespace

VarkstellInfoDatum::VarkstellInfoDatum(const std::shared_ptr<CoreData::Datum<CoreData::ByteBlock>>& handle)
    : byteBlock(CoreData::WriteCachedDatum<CoreData::ByteBlock>::Wrap(handle))
{
    byteBlock->changed = [this](CoreData::Datum<CoreData::ByteBlock>&, const CoreData::ByteBlock&) { OnBytesChanged(); };
}

std::vector<VarkstellFunctionSetting> VarkstellInfoDatum::Read()
{
    const CoreData::ByteBlock bytes = byteBlock->Read();
    std::vector<VarkstellFunctionSetting> settings;
    // An empty block or a version byte of 0 gives an empty list without logging.
    if (bytes.empty() || bytes[0] == 0)
        return settings;
    if (bytes[0] != Version) {
        kit::Log::Notice("VarkstellInfoDatum - Unsupported Version: %d", static_cast<int>(bytes[0]));
        return settings;
    }
    // Pairs after the version byte; a lone byte at the end is no setting.
    for (std::size_t i = 1; i + 1 < bytes.size(); i += 2) {
        VarkstellFunctionSetting setting;
        setting.InterlockEnabled = bytes[i] != 0;
        setting.Type = bytes[i + 1];
        settings.push_back(setting);
    }
    return settings;
}

void VarkstellInfoDatum::Write(const std::vector<VarkstellFunctionSetting>& settings)
{
    CoreData::ByteBlock bytes;
    // Two settings make five bytes: the version, then interlock and type for each.
    bytes.reserve(1 + 2 * settings.size());
    bytes.push_back(Version);
    for (const VarkstellFunctionSetting& setting : settings) {
        bytes.push_back(setting.InterlockEnabled ? 1 : 0);
        // Only the low byte of Type survives: 300 is stored as 44 and read back as 44.
        bytes.push_back(static_cast<unsigned char>(setting.Type & 0xFF));
    }
    byteBlock->Write(bytes);
}

void VarkstellInfoDatum::OnBytesChanged()
{
    if (changed)
        changed(*this, Read());
}
