#pragma once

#include "CAN/MappedValue.h"
#include "CoreData/WriteCachedDatum.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>
#include <memory>
#include <string>

// A push button in one bit of a received payload, written to the in-process bool item
// of its name. The button is stuck at construction, at any change of "EStopSignal"
// and when its node comes back on the bus; the first frame showing it released ends
// that. The stuck mark is published in "XML_" + stuck name + "Stuck". With suppress
// while stuck, the button item stays false while the mark is set, so a button held
// through one of those events counts only after a release.
class MomentaryMappedValue : public MappedValue {
public:
    // The node mapping's communicating signal: true on each tick while the node's
    // heartbeat is present, false otherwise.
    using CommunicatingSignal = boost::signals2::signal<void(bool)>;

    static std::shared_ptr<MomentaryMappedValue> Create(const std::string& name, CommunicatingSignal& communicating,
                                                        bool suppressWhileStuck);
    static std::shared_ptr<MomentaryMappedValue> CreateNamed(const std::string& name, const std::string& stuckName,
                                                             CommunicatingSignal& communicating, bool suppressWhileStuck);

    MomentaryMappedValue(const std::string& name, const std::string& stuckName, CommunicatingSignal& communicating,
                         bool suppressWhileStuck);
    ~MomentaryMappedValue() override;

    void Assign(Bits& data, const timespec& time) override;
    // Throws std::runtime_error: the value only receives.
    void Retrieve(Bits& data) override;

private:
    void OnEStopChanged();
    void OnCommunicating(bool communicating);

    bool m_Stuck = true;
    const bool m_SuppressWhileStuck;
    bool m_LastCommunicating = false;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_Button;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_StuckItem;
    std::shared_ptr<CoreData::Datum<bool>> m_EStop;
    boost::signals2::scoped_connection m_CommunicatingConnection;
};
