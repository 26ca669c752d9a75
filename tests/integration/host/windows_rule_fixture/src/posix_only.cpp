// Added only off Windows: free to use POSIX.
#include <sys/socket.h>
#include <unistd.h>

int pageSize()
{
    return int(::sysconf(_SC_PAGESIZE));
}
