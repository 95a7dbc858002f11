--rebuild
{script}
