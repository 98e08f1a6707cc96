#pragma once

// The converters of ConversionMappedValue: raw field value to item value (assign) and
// item value to raw field value (retrieve), each with a scale.

// raw × scale.
class AssignValueFunctor {
public:
    explicit AssignValueFunctor(double scale) : scale(scale) {}
    virtual ~AssignValueFunctor() = default;
    virtual double operator()(int raw) const;
    double scale;
};

// v / scale, truncated toward zero.
class RetrieveValueFunctor {
public:
    explicit RetrieveValueFunctor(double scale) : scale(scale) {}
    virtual ~RetrieveValueFunctor() = default;
    virtual int operator()(double value) const;
    double scale;
};

// raw × scale taken to the nearest integer, halves away from zero.
class RoundingAssignValueFunctor : public AssignValueFunctor {
public:
    using AssignValueFunctor::AssignValueFunctor;
    double operator()(int raw) const override;
};

// v / scale taken to the nearest integer, halves away from zero.
class RoundingRetrieveValueFunctor : public RetrieveValueFunctor {
public:
    using RetrieveValueFunctor::RetrieveValueFunctor;
    int operator()(double value) const override;
};

// A double truncated toward zero to an int; values beyond the range of int give its
// nearest end, and NaN gives 0.
int TruncateToInt(double value);
