// The bundle's VST3 factory read directly through its exported functions, as a host
// does before it creates anything: vendor, classes, identifiers, categories.

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <pluginterfaces/base/ipluginbase.h>

#include <dlfcn.h>

#include <string>

namespace
{
using namespace Steinberg;

// Sixteen identifier bytes as 32 upper-case hex digits, each byte padded to two, so 0x0A becomes
// "0A".
std::string hexOf (const TUID cid)
{
    std::string hex;
    for (int i = 0; i < 16; ++i)
        hex += juce::String::toHexString (static_cast<juce::uint8> (cid[i])).paddedLeft ('0', 2).toUpperCase().toStdString();
    return hex;
}

// The module of the bundle, entered for the lifetime of the object.
class BundleModule
{
public:
    // Builds the shared library's path inside the bundle for the x86_64 Linux layout. RTLD_NOW
    // resolves every symbol at load, so an unresolved one makes dlopen fail.
    BundleModule()
    {
        const auto library = juce::File (COBALTINE_VST3_BUNDLE).getChildFile ("Contents")
                                 .getChildFile ("x86_64-linux").getChildFile ("Cobaltine.so");
        handle = dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

        // ModuleEntry runs only if the library opened and exports it, and entered keeps its
        // result.
        if (handle != nullptr)
            if (auto* enter = reinterpret_cast<bool (*) (void*)> (dlsym (handle, "ModuleEntry")))
                entered = enter (handle);
    }

    ~BundleModule()
    {
        // ModuleExit is called only when entry succeeded, and before dlclose unloads the code.
        if (entered)
            if (auto* leave = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit")))
                leave();

        if (handle != nullptr)
            dlclose (handle);
    }

    bool isEntered() const { return entered; }

    IPluginFactory* newFactory() const
    {
        // Null when the symbol is missing; otherwise each call returns a factory reference that
        // the caller must release.
        auto* get = reinterpret_cast<IPluginFactory* (PLUGIN_API*) ()> (dlsym (handle, "GetPluginFactory"));
        return get != nullptr ? get() : nullptr;
    }

private:
    void* handle = nullptr;
    bool entered = false;
};

struct ClassCase
{
    const char* cid;
    const char* category;
};

// Listed in the order the factory must report them, since entries 0 and 1 are compared by index.
const ClassCase expectedClasses[] {
    { "ABCDEF019182FAEB5476726F43626C74", "Audio Module Class" },        // component, "Tvro" "Cblt"
    { "ABCDEF011234ABCD5476726F43626C74", "Component Controller Class" }, // edit controller
};
} // namespace

TEST (PluginFactory, ComponentThenControllerWithTheirIdentifiers)
{
    // Declared first so it is destroyed last, running ModuleExit only after every factory
    // reference below is released.
    BundleModule module;
    ASSERT_TRUE (module.isEntered());
    auto* factory = module.newFactory();
    ASSERT_NE (factory, nullptr);

    PFactoryInfo factoryInfo;
    ASSERT_EQ (factory->getFactoryInfo (&factoryInfo), kResultOk);
    EXPECT_STREQ (factoryInfo.vendor, "Tavro");
    // Flags must be exactly kUnicode, with no other bit set.
    EXPECT_EQ (factoryInfo.flags, static_cast<int32> (PFactoryInfo::kUnicode));

    IPluginFactory2* factory2 = nullptr;
    // queryInterface hands out a reference of its own, released below with the others.
    ASSERT_EQ (factory->queryInterface (IPluginFactory2::iid, reinterpret_cast<void**> (&factory2)), kResultOk);
    // At least two, because only the first two classes are checked.
    ASSERT_GE (factory2->countClasses(), 2);

    for (int index = 0; index < 2; ++index)
    {
        SCOPED_TRACE (expectedClasses[index].category);
        PClassInfo2 info;
        ASSERT_EQ (factory2->getClassInfo2 (index, &info), kResultOk);

        EXPECT_EQ (hexOf (info.cid), expectedClasses[index].cid);
        EXPECT_STREQ (info.category, expectedClasses[index].category);
        EXPECT_STREQ (info.name, "Cobaltine");
        EXPECT_STREQ (info.subCategories, "Fx|Dynamics");
        EXPECT_STREQ (info.vendor, "Tavro");
        EXPECT_STREQ (info.version, "0.2.0");
        EXPECT_EQ (info.classFlags, 0u);
        EXPECT_EQ (info.cardinality, static_cast<int32> (PClassInfo::kManyInstances));
    }

    // Every call hands out a factory of its own.
    auto* another = module.newFactory();
    EXPECT_NE (another, factory);

    another->release();
    factory2->release();
    factory->release();
}
