// Front doors.
