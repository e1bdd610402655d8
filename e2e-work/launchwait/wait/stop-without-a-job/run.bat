@"Z:\work\main\e2e-work\launchwait\wait\stop-without-a-job\rep.exe" %*
