/*
 * Implements the proxy operations shared by combos and panics. AddEnable rebinds the enable item
 * through the base. Every other attaching operation, GetNumber and UpdateState only write a notice
 * to the log and change nothing.
 */
#include "behaviours/joysticks/JoystickFunctionProxy.h"

#include "kit/Log.h"

void JoystickFunctionProxy::AddAutoRecall(Orientation, std::shared_ptr<AutoRecall>)
{
    // The recall pointer is taken by value and dropped on return, so the proxy keeps no reference
    // to the recall.
    kit::Log::Notice("JoystickFunctionProxy::AddAutoRecall unsupported!");
}

void JoystickFunctionProxy::AddAutoRecallActivation(Orientation, const std::string&, bool)
{
    kit::Log::Notice("JoystickFunctionProxy::AddAutoRecallActivation unsupported!");
}

void JoystickFunctionProxy::AddAutoRecallEnable(Orientation, const std::string&, bool)
{
    kit::Log::Notice("JoystickFunctionProxy::AddAutoRecallEnable unsupported!");
}

void JoystickFunctionProxy::AddChainEnable(const std::string&, bool)
{
    kit::Log::Notice("JoystickFunctionProxy::AddChainEnable unsupported!");
}

void JoystickFunctionProxy::AddEnable(const std::string& name, bool local)
{
    // Later changes of the new item reach EnableChanged, but its present value is not reported, so
    // a caller that needs it reads IsEnabled.
    BindEnable(name, local);
}

void JoystickFunctionProxy::AddFunctionLimit(Orientation, const std::string&, bool)
{
    kit::Log::Notice("JoystickFunctionProxy::AddFunctionLimit unsupported!");
}

void JoystickFunctionProxy::AddFloat(Orientation, std::shared_ptr<Float>)
{
    kit::Log::Notice("JoystickFunctionProxy::AddFloat unsupported!");
}

void JoystickFunctionProxy::AddFloatCancel(Orientation, const std::string&, bool)
{
    kit::Log::Notice("JoystickFunctionProxy::AddFloatCancel unsupported!");
}

void JoystickFunctionProxy::AddFloatEnable(Orientation, const std::string&, bool)
{
    kit::Log::Notice("JoystickFunctionProxy::AddFloatEnable unsupported!");
}

void JoystickFunctionProxy::AddJoystickChain(Orientation, const std::string&, bool)
{
    kit::Log::Notice("JoystickFunctionProxy::AddJoystickChain unsupported!");
}

void JoystickFunctionProxy::AddOverride(Orientation, const std::string&, bool)
{
    kit::Log::Notice("JoystickFunctionProxy::AddOverride unsupported!");
}

std::uint8_t JoystickFunctionProxy::GetNumber()
{
    kit::Log::Notice("JoystickFunctionProxy::GetNumber unsupported!");
    // A subclass without its own GetNumber reports 0 here, after the notice.
    return 0;
}

void JoystickFunctionProxy::UpdateState(bool)
{
    // The flag is dropped, because the proxy keeps no chain state.
    kit::Log::Notice("JoystickFunctionProxy::UpdateState unsupported!");
}
