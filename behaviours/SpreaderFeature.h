#pragma once

#include "behaviours/SystemBehavior.h"
#include "CAN/KeyEvents.h"
#include "CoreData/Datum.h"

#include <list>
#include <map>
#include <memory>
#include <string>

// A spreader feature button: each configured input presses the feature's key on the
// display's virtual keyboard while it is true. The keyboard counts the presses, so the
// key stays down until every input has let go.
class SpreaderFeature : public SystemBehavior {
public:
    // Kind text -> key code (Linux input event code).
    using Table = std::map<std::string, int>;

    // The key goes to the display's keyboard through keys.
    SpreaderFeature(const std::string& key, int keyCode, KeyEvents keys);

    // The built-in kinds in key order.
    static const Table& Kinds();

    bool Matches(const std::string& text) const { return text == m_Key; }

    // Adds one more input; earlier inputs stay. An input already true presses the key
    // at once. A missing data-store item throws CoreData::Factory::InvalidName.
    void SetInput(const std::string& name, bool local);

    void Accept(BehaviorVisitor& visitor) override;

private:
    // An input and the value it last sent to the keyboard. A data-store item reports
    // one write more than once (here and through the store's echo); only a value that
    // differs from the last one sent presses or releases.
    struct Input {
        std::shared_ptr<CoreData::Datum<bool>> handle;
        bool sent = false;
    };

    void OnInput(Input& input, bool value);

    std::string m_Key;
    int m_KeyCode;
    KeyEvents m_Keys;
    std::list<Input> m_Inputs;
};
