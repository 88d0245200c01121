// The library's exported entry points.
namespace halvex {}
