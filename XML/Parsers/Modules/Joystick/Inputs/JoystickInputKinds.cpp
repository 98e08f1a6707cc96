/*
 * Registers each joystick input element name with the generic input usage, together with a factory
 * for its parser. "JoystickChain" is not among them; movements create that parser themselves.
 */
#include "XML/Parsers/Modules/Joystick/Inputs/JoystickInputKinds.h"

#include "XML/Parsers/GenericInputUsageXML.h"
#include "XML/Parsers/Modules/Joystick/Inputs/AutoRecallActivationXML.h"
#include "XML/Parsers/Modules/Joystick/Inputs/AutoRecallEnableXML.h"
#include "XML/Parsers/Modules/Joystick/Inputs/ChainEnableXML.h"
#include "XML/Parsers/Modules/Joystick/Inputs/ComboEnableXML.h"
#include "XML/Parsers/Modules/Joystick/Inputs/FloatCancelInputXML.h"
#include "XML/Parsers/Modules/Joystick/Inputs/FloatEnableInputXML.h"
#include "XML/Parsers/Modules/Joystick/Inputs/FunctionLimitXML.h"
#include "XML/Parsers/Modules/Joystick/Inputs/JoystickEnableXML.h"
#include "XML/Parsers/Modules/Joystick/Inputs/JoystickOverrideXML.h"
#include "XML/Parsers/Modules/Joystick/Inputs/PanicEnableXML.h"
#include "XML/Parsers/Modules/Joystick/Inputs/SwitchEnableXML.h"

#include <memory>

namespace XML {

namespace {

// Each name passed here must equal the name the parser's constructor gives, or the registered kind
// would not match its own element.
template <typename Parser>
void Register(const char* element)
{
    // The factory makes a fresh shared parser on each call, so every element gets its own key and
    // item state.
    GenericInputUsageXML::RegisterKind(element, [] { return std::make_shared<Parser>(); });
}

} // namespace

void RegisterJoystickInputKinds()
{
    // Eleven calls, one per input kind; the order of registration carries no meaning in this code.
    Register<AutoRecallActivationXML>("AutoRecallActivation");
    Register<AutoRecallEnableXML>("AutoRecallEnable");
    Register<ComboEnableXML>("ComboEnable");
    Register<FloatCancelInputXML>("FloatCancel");
    Register<FloatEnableInputXML>("FloatEnable");
    Register<FunctionLimitXML>("FunctionLimit");
    Register<ChainEnableXML>("ChainEnable");
    Register<JoystickEnableXML>("JoystickEnable");
    Register<PanicEnableXML>("PanicEnable");
    Register<SwitchEnableXML>("SwitchEnable");
    Register<JoystickOverrideXML>("JoystickOverride");
}

} // namespace XML
