`timescale 1ns/1ps
module half (input x, output [1:0] o);
  INVX1 g (.A(x), .Y(o[0]));
  BUFX2 h (.A(x), .Y(o[1]));
endmodule
module top (a, y);
 input a; output [2:0] y; wire [1:0] w;
 (* keep *) half u1 (.x(a), .o(w));
 half u2 (w[0], {y[2], y[0]});
 INVX1 last (.A(w[1]), .Y(y[1]));
 assign {y[1:0]} = {1'b0, 2'hx};
endmodule
