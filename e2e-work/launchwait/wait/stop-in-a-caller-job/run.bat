@"Z:\work\main\e2e-work\launchwait\wait\stop-in-a-caller-job\rep.exe" %*
