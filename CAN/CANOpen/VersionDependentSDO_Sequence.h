#pragma once

#include "CAN/CANOpen/SDO_Sequence.h"

#include <boost/signals2/connection.hpp>
#include <memory>

class CANOpenMapping;

// An SDO that applies only to some firmware versions of its node. While the version in
// the node's registered record (read at every IsComplete) lies outside [minimum,
// maximum], the sequence counts as complete, so the node mapping passes it over and
// it never sends; inside, it is the inner sequence. Every other operation is the inner
// sequence's, and the inner sequence's completion and failure are re-emitted as this
// one's.
class VersionDependentSDO_Sequence : public SDO_Sequence {
public:
    VersionDependentSDO_Sequence(std::shared_ptr<SDO_Sequence> inner, CANOpenMapping& mapping, unsigned minimum,
                                 unsigned maximum);

    void HandleResponse(const CanMessage& frame) override;
    void Start(Sender sender, std::shared_ptr<CoreData::ITimer> timeout) override;
    void Send(Sender sender) override;
    void SetInitialComplete(bool complete) override;
    void Reset() override;
    bool IsComplete() override;
    void SetComplete(bool complete) override;
    bool IsRunning() override;
    void SetRunning(bool running) override;
    void CancelSDO() override;
    unsigned char GetNodeId() override;
    void SetNodeId(unsigned char nodeId) override;
    void SetTrigger(std::shared_ptr<CoreData::Signal> trigger) override;
    void SetResetSignal(std::shared_ptr<CoreData::Signal> reset) override;
    bool IsBlock() override;
    bool IsDownload() override;

    const std::shared_ptr<SDO_Sequence>& Inner() const { return m_Inner; }
    unsigned MinVersion() const { return m_Minimum; }
    unsigned MaxVersion() const { return m_Maximum; }

private:
    std::shared_ptr<SDO_Sequence> m_Inner;
    CANOpenMapping& m_Mapping;
    unsigned m_Minimum;
    unsigned m_Maximum;
    boost::signals2::scoped_connection m_InnerCompleted;
    boost::signals2::scoped_connection m_InnerFailed;
};
