// Stands in for the installed program in the update tests: the build gives it the
// version note; running it does nothing.
int main()
{
    return 0;
}
