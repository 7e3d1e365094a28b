// Stand-in server of the service; filled in shortly.
namespace brevanto::testing {}
