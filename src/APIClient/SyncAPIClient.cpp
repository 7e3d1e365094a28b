// Client core; filled in shortly.
namespace brevanto {}
