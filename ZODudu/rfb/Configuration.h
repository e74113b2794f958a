// Named, typed parameters of the RFB core and the configuration lists they register in.
//
// Parameters are mostly static objects, linked at the head of their configuration's list when
// constructed (the global one unless another is given) and unlinked when destroyed. The owning
// modules read them directly and set them through the typed setters.
//
// Threads: values may be set on one thread while others read them. Bool and int values and the
// immutable flag are atomics; string and binary values are guarded by a mutex of their own
// parameter. A configuration's list is guarded by the configuration's mutex (taken alone, never
// while a parameter's mutex is held).
#pragma once

#include <atomic>
#include <mutex>

namespace rfb {

class VoidParameter;

class Configuration {
public:
    explicit Configuration(const char* name);
    ~Configuration();
    Configuration(const Configuration&) = delete;
    Configuration& operator=(const Configuration&) = delete;

    // The process-wide configuration "Global", made on first use and never freed.
    static Configuration* global();

    const char* getName() const { return name; }
    // The most recently registered parameter; walk on with VoidParameter::next().
    VoidParameter* head();

private:
    friend class VoidParameter;
    void add(VoidParameter* p);
    void remove(VoidParameter* p);

    char* name;
    VoidParameter* first = nullptr;
    std::mutex lock;
};

class VoidParameter {
public:
    // name and desc are borrowed and must outlive the parameter. conf null means the global one.
    VoidParameter(const char* name, const char* desc, Configuration* conf = nullptr);
    virtual ~VoidParameter();
    VoidParameter(const VoidParameter&) = delete;
    VoidParameter& operator=(const VoidParameter&) = delete;

    const char* getName() const { return name; }
    const char* getDescription() const { return description; }
    VoidParameter* next() const { return next_; }

    // Sets the value from text; false when the text is refused (the value stays).
    virtual bool setParam(const char* value) = 0;
    virtual bool setParam();
    // New texts, freed by the caller with strFree.
    virtual char* getDefaultStr() const = 0;
    virtual char* getValueStr() const = 0;
    virtual bool isBool() const;
    // From now on every setter leaves the value alone (the text setters report success).
    virtual void setImmutable();

protected:
    bool isImmutable() const { return immutable.load(std::memory_order_relaxed); }

private:
    friend class Configuration;
    VoidParameter* next_ = nullptr;
    std::atomic<bool> immutable{false};
    const char* name;
    const char* description;
    Configuration* conf;
};

class BoolParameter : public VoidParameter {
public:
    BoolParameter(const char* name, const char* desc, bool v, Configuration* conf = nullptr);
    // "", "1", "on", "true", "yes" set true, "0", "off", "false", "no" false (any case); other
    // texts are refused with an error line of the "Config" log writer.
    bool setParam(const char* value) override;
    bool setParam() override;
    virtual void setParam(bool b);
    char* getDefaultStr() const override;
    char* getValueStr() const override;
    bool isBool() const override;
    operator bool() const { return value.load(std::memory_order_relaxed); }
    // Sets b and returns the value it replaced, in one step: of several threads taking a one-shot
    // request with exchange(false), exactly one sees true. An immutable parameter keeps its value.
    bool exchange(bool b);

private:
    std::atomic<bool> value;
    bool defValue;
};

class IntParameter : public VoidParameter {
public:
    IntParameter(const char* name, const char* desc, int v, int minValue = -2147483647 - 1,
                 int maxValue = 2147483647, Configuration* conf = nullptr);
    using VoidParameter::setParam;
    // Leading blanks, a sign and decimal digits up to the first other character ("12ab" is 12;
    // no digits is 0). A value outside the range is refused.
    bool setParam(const char* value) override;
    virtual bool setParam(int v);
    char* getDefaultStr() const override;
    char* getValueStr() const override;
    operator int() const { return value.load(std::memory_order_relaxed); }

private:
    std::atomic<int> value;
    int defValue;
    int minValue;
    int maxValue;
};

class StringParameter : public VoidParameter {
public:
    // A null default throws "Default value <null> not allowed".
    StringParameter(const char* name, const char* desc, const char* v, Configuration* conf = nullptr);
    ~StringParameter() override;
    // A null text throws "setParam(<null>) not allowed".
    bool setParam(const char* value) override;
    char* getDefaultStr() const override;
    char* getValueStr() const override;

private:
    mutable std::mutex lock;
    char* value;
    const char* defValue;
};

class BinaryParameter : public VoidParameter {
public:
    BinaryParameter(const char* name, const char* desc, const void* v, int len, Configuration* conf = nullptr);
    using VoidParameter::setParam;
    ~BinaryParameter() override;
    // Hex text (either case); text that does not decode is refused and the value stays.
    bool setParam(const char* value) override;
    // A copy of len bytes; a length of 0 (or less) empties the parameter.
    virtual void setParam(const void* v, int len);
    // Lower-case hex.
    char* getDefaultStr() const override;
    char* getValueStr() const override;
    // Stores the length and, when data is given, a new copy of the bytes (delete[]; null when
    // empty).
    void getData(void** data, int* length) const;

private:
    mutable std::mutex lock;
    char* value = nullptr;
    int length = 0;
    const char* defValue;
    int defLength;
};

}  // namespace rfb
