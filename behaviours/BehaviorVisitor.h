/*
 * A derived visitor overrides only the operations for the classes it cares about, and each
 * behaviour's Accept (as in Camera, GeneralWarning, HeaderBar and LargeWing) calls the one
 * operation matching its own class. Classes whose operation is not overridden are passed over
 * without any effect.
 */
#pragma once

// Forward declarations suffice because every operation takes its argument by reference; a visitor
// that uses a class's members includes that class's header itself.
class And;
class Camera;
class GeneralWarning;
class HeaderBar;
class JoystickBase;
class LinearAnalogSensor;
class Not;
class Or;
class Splitter;
class SpreaderAnalog;
class SpreaderDigital;
class SpreaderFeature;
class SpreaderFeedback;
class SpreaderOutputChain;
class SpreaderWarning;
class Switch;
class LargeWing;

// Double dispatch over the behaviour list: each behaviour calls the operation of
// its class. Every operation does nothing unless a visitor overrides it.
class BehaviorVisitor {
public:
    // Virtual so that deleting a derived visitor through a base pointer runs the derived
    // destructor.
    virtual ~BehaviorVisitor() = default;

    virtual void VisitAnd(And&) {}
    virtual void VisitCamera(Camera&) {}
    virtual void VisitGeneralWarning(GeneralWarning&) {}
    virtual void VisitHeaderBar(HeaderBar&) {}
    virtual void VisitJoystick(JoystickBase&) {}
    virtual void VisitLinearAnalogSensor(LinearAnalogSensor&) {}
    virtual void VisitNot(Not&) {}
    virtual void VisitOr(Or&) {}
    virtual void VisitSplitter(Splitter&) {}
    virtual void VisitSpreaderAnalog(SpreaderAnalog&) {}
    virtual void VisitSpreaderDigital(SpreaderDigital&) {}
    virtual void VisitSpreaderFeature(SpreaderFeature&) {}
    virtual void VisitSpreaderFeedback(SpreaderFeedback&) {}
    virtual void VisitSpreaderOutputChain(SpreaderOutputChain&) {}
    virtual void VisitSpreaderWarning(SpreaderWarning&) {}
    virtual void VisitSwitch(Switch&) {}
    virtual void VisitLargeWing(LargeWing&) {}
};
