/*
 * Turns the input bytes into a graph that owns its data. `Read` leaves the parsing and checking to
 * `ReadFlat`, then `ToGraph` walks the flat objects once and copies names, text and values out of
 * the views. The flat stream lives only inside `Read`, so it has to stay until that copy is done.
 */
#include "engine/nrbf/reader.h"

#include <new>
#include <string>

#include "engine/nrbf/flat_stream.h"

namespace engine::nrbf {
namespace {

MemberType ToMemberType(const FlatType& type) {
    MemberType out;
    out.kind = type.kind;
    out.primitive = type.primitive;
    out.className = std::string(type.className);
    out.library = std::string(type.library);
    return out;
}

// The flat stream's objects become the graph's in the same order, so every
// reference keeps its index.
Graph ToGraph(const FlatStream& stream) {
    Graph graph;
    for (const FlatObject& object : stream.objects) {
        // One pass adds exactly one object. Dropping or doubling one would shift the indexes after
        // it, and copied references would name the wrong objects.
        switch (object.kind) {
            case FlatKind::String:
                graph.AddString(std::string(stream.Text(object)));
                break;
            case FlatKind::Class: {
                const FlatLayout& layout = stream.layouts[object.extra];
                ClassObject instance;
                instance.name = std::string(layout.name);
                instance.library = std::string(layout.library);
                instance.isValueType = object.isValueType;
                instance.members.reserve(object.count);
                std::span<const FlatMember> members = stream.Members(layout);
                std::span<const FlatValue> values = stream.Values(object);
                // Member i of the layout takes value i of the object, so both runs must have the
                // same length and order.
                for (std::size_t i = 0; i < members.size(); ++i) {
                    instance.members.push_back(Member{std::string(members[i].name), ToMemberType(members[i].type),
                                                      ToValue(stream, values[i])});
                }
                graph.AddClass(std::move(instance));
                break;
            }
            case FlatKind::Array: {
                ArrayObject array;
                array.elementType = ToMemberType(stream.ElementType(object));
                array.elements.reserve(object.count);
                for (const FlatValue& value : stream.Values(object))
                    array.elements.push_back(ToValue(stream, value));
                graph.AddArray(std::move(array));
                break;
            }
        }
    }
    graph.SetRoot(ObjectRef{stream.root});
    return graph;
}

}  // namespace

Result<Graph> Read(std::span<const std::uint8_t> bytes) {
    auto stream = ReadFlat(bytes);
    if (!stream) return stream.Error();
    // Only the copy needs guarding here: `ReadFlat` reports its failures as an `Error`, while
    // copying strings and growing vectors can throw.
    try {
        return ToGraph(stream.Value());
    } catch (const std::bad_alloc&) {
        return nrbf::Error::TooLarge("out of memory while reading the stream");
    }
}

}  // namespace engine::nrbf
