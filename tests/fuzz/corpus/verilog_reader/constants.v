module t (y);
 output [5:0] y;
 assign y[5:2] = 4'hA;
 assign y[1:0] = {1'b0, 2'd3};
 supply0 s0; supply1 s1;
 BUFX2 b5 (.A(y[5]), .Y(s0)), b4 (.A(y[4]), .Y(s1));
 BUFX2 r (.A({2{1'b1}}));
endmodule
