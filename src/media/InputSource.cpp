/*
 * Keeps the process-wide table of named input formats behind one mutex and picks a task's source
 * from it. A registered factory is used when the format name matches; otherwise the source is a
 * FileInputSource over libavformat. InputHeader::AddStream gives each stream its own copy of the
 * codec parameters.
 */
#include "media/InputSource.h"

#include "media/FileInputSource.h"

#include <map>
#include <mutex>

namespace media {

InputStream& InputHeader::AddStream(const AVCodecParameters& params, AVRational timeBase)
{
    InputStream s;
    // Index equals the stream's position. The returned reference holds only until the next
    // AddStream, as the vector may move its elements.
    s.Index = static_cast<int>(Streams.size());
    s.Params.reset(avcodec_parameters_alloc());
    if (!s.Params || avcodec_parameters_copy(s.Params.get(), &params) < 0)
        throw std::bad_alloc();
    s.TimeBase = timeBase;
    Streams.push_back(std::move(s));
    return Streams.back();
}

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, InputSourceFactory> factories;
};

Registry& registry()
{
    // Built on the first call, thread-safely, whatever the order of static initialisation.
    static Registry r;
    return r;
}

} // namespace

void RegisterInputFormat(const std::string& name, InputSourceFactory factory)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.factories[name] = std::move(factory);
}

void UnregisterInputFormat(const std::string& name)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.factories.erase(name);
}

bool IsInputFormatRegistered(const std::string& name)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.factories.count(name) > 0;
}

InputSourcePtr CreateInputSource(const QString& fileName, const std::string& formatName,
                                 std::string* error)
{
    // The factory is copied out under the lock and called after the lock is released, so a factory
    // may itself use the registry.
    InputSourceFactory factory;
    if (!formatName.empty()) {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.factories.find(formatName);
        if (it != r.factories.end())
            factory = it->second;
    }
    if (factory)
        return factory(fileName);
    // An empty name means probing. A name known to neither the registry nor libavformat is refused
    // here rather than when the file is opened.
    if (!formatName.empty() && !av_find_input_format(formatName.c_str())) {
        if (error)
            *error = "unknown input format \"" + formatName + "\"";
        return nullptr;
    }
    return std::make_unique<FileInputSource>(fileName, formatName);
}

} // namespace media
