// Prints what the start-up registration declares, one line a declaration
// (its kind and name, members as Class.Name), and then the class registry's
// entries in the order they were given, one "registry <class>" line each.
// It runs in a process of its own, so the registry holds only what the
// registration put there.
#include <iostream>

#include "extension/RAI2All.h"
#include "rtl/Classes.h"
#include "script/RecordingAdapter.h"

// Keeps the units it records, as the library unit names ask which are known.
class Recorder : public scripttest::TRecordingAdapter {
public:
    void DeclareExternalUnit(const std::string& name, void* data) override
    {
        TRecordingAdapter::DeclareExternalUnit(name, data);
        TRAI2Adapter::DeclareExternalUnit(name, data);
    }
};

int main()
{
    Recorder recorder;
    RegisterBindings(recorder);
    for (const std::string& line : recorder.Seen)
        std::cout << line << '\n';
    for (rtl::TClass c : rtl::RegisteredClasses())
        std::cout << "registry " << c->Name << '\n';
    return std::cout.good() ? 0 : 1;
}
