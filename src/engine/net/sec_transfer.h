#pragma once
// TLS mode of a mail connection, as stored in task files.
enum TSecTransfer {
  stNone,      // plain
  stExplicit,  // STARTTLS when the server offers it
  stRequired,  // STARTTLS required
  stImplicit,  // TLS from the start
};
