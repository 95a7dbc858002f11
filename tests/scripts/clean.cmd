--clean
{script}
